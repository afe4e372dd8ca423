#include <cstring>
#include <fstream>

#include "infrastructure/sheets/package_parts.h"
#include "infrastructure/sheets/workbook_readers.h"
#include "infrastructure/sheets/zip_archive.h"

namespace lumetra::sheets {

ReadOutcome read_workbook(const std::filesystem::path& path, WorkbookFormat format,
                          SheetSink& sink) {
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
  if (std::memcmp(magic, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) == 0) return WorkbookFormat::Xls;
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
