#pragma once
// Check-mode record handed to the check entry; it carries no data.
class SEQCheckMode {};
