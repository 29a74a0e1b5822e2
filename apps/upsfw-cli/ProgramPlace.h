// Where the programs of upsfw are: each finds the others from its own folder, so that the
// build tree and any installation prefix work alike.
#pragma once

#include <initializer_list>
#include <string>

// The path of the executable `name` in the first of `folders` (each relative to this
// program's folder: "" for the folder itself) that holds one; "" when none does.
std::string ProgramBeside(const std::string& name, std::initializer_list<const char*> folders);
