#pragma once
// The host driver's card step: protocol-card edits made through the sequence's card handlers as the
// host's card makes them (--card TAG=VALUE), and the list of the card parameters (--card-list): the
// standard ones, then those the sequence created, in the order created.
//
// An edit finds the tag's link, refuses it (bad input) when the tag is unknown, the value has the
// wrong form, the parameter is not available or the value lies outside the limits or options the
// handlers give; else it sets the value through the set-value handler, tries the protocol (the
// link's try handler) and, when it does not prepare, calls the solve handler and prints its answer
// and the confirmation entries, and says so when the solver kept another value than the one asked.
// Prep then takes the protocol as the edits and solvers left it. Values are shown with their unit,
// options with their names, and each standard parameter with the protocol path it edits.
#include <cstdint>
#include <string>
#include <vector>

namespace mrfw::tools {

class DriverSession;

// One entry of a confirmation list (the 100-word conflict description a solve handler fills).
struct ConfirmationEntry {
  intptr_t label = 0;
  intptr_t labelArgs[3] = {};
  std::string labelText; // label 2: the text its first argument points to
  std::string oldValue;  // decodeValueWords of the old and the new value
  std::string newValue;
  intptr_t unit = 0;
  intptr_t unitArgs[2] = {};
  std::string tag;      // the card tag the label stands for ("te", "segments"), empty when unknown
  std::string unitText; // the unit of its values ("ms"), empty without one
};

// The entries of a 100-word list: entry 0, then one more while the marker (word 19) is 10, at most
// five. An entry 0 of zeros only gives none.
std::vector<ConfirmationEntry> decodeConfirmationList(const intptr_t* list);
// The six words of a value: "12", "5.20", "-0.50", "on", "off", "text 66", or "-" for none.
std::string decodeValueWords(const intptr_t* words);
// "te: label 2 \"te\", old 15.00 ms, new 12.02 ms, unit 1" (the tag first when it is known, the unit
// beside numeric values, the option name beside a text id: "text 67 (2D)")
std::string formatConfirmationEntry(const ConfirmationEntry& entry);

// Which standard card parameters the sequence reached (made itself), per row of the standard table;
// taken after Init and before anything searches the card (searching makes a standard link).
std::vector<bool> cardsReached(DriverSession& session);

// The --card edits in order, each a reported step ("card TAG"). False when the session cannot go
// on: bad input (reported; the driver exits with 2) or a failed step.
bool cardEdits(DriverSession& session);

// The --card-list list (the step "card list"), of the protocol as it stands: the host driver lists
// it after the edits and the adaptation, the protocol Prep then takes.
bool cardList(DriverSession& session, const std::vector<bool>& reached);

// Prep; when it fails, the TE of each contrast, TR and (where an inversion plays) TI are checked
// against the limits the card gives (searched by preparation) and each that lies outside them is
// reported ("prep limit: TE[0] 1.00 ms is below the shortest 2.36 ms this protocol allows").
bool prepStep(DriverSession& session);

// After a run whose steps all succeeded: "shortest TE[i]: ..." per contrast and "shortest TR: ...",
// the smallest values the card's limits give (searched by preparation).
void reportShortestTimes(DriverSession& session);

} // namespace mrfw::tools
