#pragma once
// Row ids of employees and audit records: random UUID v4 in canonical
// lower-case text (36 characters), drawn from the system random generator.

#include <string>

namespace lumetra::application {

std::string new_row_id();

}  // namespace lumetra::application
