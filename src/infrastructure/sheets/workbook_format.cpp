#include <cstring>
#include <fstream>

#include "infrastructure/sheets/compound_file.h"
#include "infrastructure/sheets/package_parts.h"
#include "infrastructure/sheets/workbook_readers.h"
#include "infrastructure/sheets/zip_archive.h"

namespace lumetra::sheets {

namespace {

bool is_compound_file(const std::filesystem::path& path) {
  char magic[8] = {};
  std::ifstream file(path, std::ios::binary);
  return file.read(magic, sizeof magic) && std::string_view(magic, 8) == COMPOUND_FILE_MAGIC;
}

}  // namespace

bool is_early_excel(std::string_view first_bytes) {
  // The BOF record of Excel 2.x, 3.x and 4.x files, which are bare record
  // streams without a compound file around them.
  return first_bytes.size() >= 2 && first_bytes[0] == '\x09' &&
         (first_bytes[1] == '\x00' || first_bytes[1] == '\x02' || first_bytes[1] == '\x04');
}

ReadOutcome read_workbook(const std::filesystem::path& path, WorkbookFormat format,
                          SheetSink& sink) {
  // A password-protected XLSX or XLSB is a compound file, not a ZIP package:
  // the XLS reader recognises it and says so.
  if (format != WorkbookFormat::Xls && is_compound_file(path)) format = WorkbookFormat::Xls;
  switch (format) {
    case WorkbookFormat::Xlsx:
      return read_xlsx(path, sink);
    case WorkbookFormat::Xlsb:
      return read_xlsb(path, sink);
    case WorkbookFormat::Xls:
      return read_xls(path, sink);
  }
  return std::unexpected(std::string("định dạng bảng tính không được hỗ trợ"));
}

std::expected<WorkbookFormat, std::string> sniff_workbook_format(
    const std::filesystem::path& path) {
  char magic[8] = {};
  {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::unexpected(std::string("không mở được file"));
    file.read(magic, sizeof magic);
  }
  if (std::string_view(magic, 8) == COMPOUND_FILE_MAGIC ||
      is_early_excel(std::string_view(magic, 8))) {
    return WorkbookFormat::Xls;
  }
  if (std::memcmp(magic, "PK\x03\x04", 4) == 0) {
    auto archive = ZipArchive::open(path);
    if (!archive) return std::unexpected(std::move(archive).error());
    auto workbook = find_workbook_part(*archive, "xl/workbook.xml");
    if (!workbook && archive->contains("xl/workbook.bin")) return WorkbookFormat::Xlsb;
    if (!workbook) return std::unexpected(std::move(workbook).error());
    if (workbook->ends_with(".bin")) return WorkbookFormat::Xlsb;
    return WorkbookFormat::Xlsx;
  }
  return std::unexpected(std::string("file không phải bảng tính XLSX, XLSM, XLSB hoặc XLS"));
}

}  // namespace lumetra::sheets
