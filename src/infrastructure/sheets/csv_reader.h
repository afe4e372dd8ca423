#pragma once
// Comma-separated text in UTF-8: the comma as delimiter, the double quote as
// quote (a doubled one inside quotes stands for one), records ending at CR, LF
// or CR LF, fields untrimmed, records of different lengths, a leading
// byte-order mark skipped, completely empty lines ignored. The file is read in
// blocks, so its size costs no memory; a record past the bounds of a sheet
// row (sheet_limits.h: fields, bytes, characters per field) ends the reading.

#include <filesystem>

#include "infrastructure/sheets/sheet_sink.h"

namespace lumetra::sheets {

// Streams the records of the file to `sink`. The first record must be valid
// UTF-8 (else the reading fails); a later record that is not is reported as
// unreadable and the reading goes on.
ReadOutcome read_csv(const std::filesystem::path& path, SheetSink& sink);

}  // namespace lumetra::sheets
