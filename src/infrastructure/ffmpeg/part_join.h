#pragma once
// The parts of a network camera that reconnected, and their join into the
// camera file. A restart writes the next numbered part beside the camera file
// (cam1.part1.mkv, ...). The join puts the parts that hold video back into the
// camera file and deletes them only once the joined file has been checked to
// hold all of them; anything else leaves every file as it was. The stop runs
// it on the parts its supervisor made; a merge runs it again on whatever parts
// are still on disk (a program that died while recording, or a join that
// failed), so the final video holds every recorded stretch.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "infrastructure/ffmpeg/media_tool.h"

namespace lumetra::ffmpeg {

// Part n of a camera file: n = 0 is the file itself; else the text before
// the last "." + ".part" + n + "." + the rest (cam1.mkv -> cam1.part2.mkv).
std::filesystem::path part_file_path(const std::filesystem::path& camera_file, std::uint32_t n);
// The joined output while parts are joined: part 4294967295.
std::filesystem::path joined_output_path(const std::filesystem::path& camera_file);
// The concat list: the camera file with its extension replaced by "parts.txt".
std::filesystem::path concat_list_path(const std::filesystem::path& camera_file);
// "file '<path>'" lines, each "'" in a path written as "'\''".
std::string build_concat_list(const std::vector<std::filesystem::path>& parts);
// A stream copy of the listed parts that ends with an error at the first
// damaged packet rather than quietly stopping short.
std::vector<std::string> build_concat_args(const std::filesystem::path& list_path,
                                           const std::filesystem::path& output_path);

// The parts 1 and later of a camera file that are on disk, in part order;
// numbers may be missing (a restart that died before it wrote).
std::vector<std::filesystem::path> find_part_files(const std::filesystem::path& camera_file);

// Joins the parts (part 0 first) into the camera file. Parts that are missing
// or hold no video are left out. The camera file is replaced and the parts
// deleted only when every remaining part probes, the concat succeeds, and the
// joined file lasts at least the parts' total less one second per part;
// otherwise every file stays as it was. A joined output that a join cut short
// after its check left behind (it lasts that long against what is left) is
// taken as the joined file. Returns whether the camera file now holds the
// parts.
bool join_parts(const std::filesystem::path& program, const MediaProber* prober,
                const std::vector<std::filesystem::path>& parts,
                const std::filesystem::path& camera_file);

// join_parts over the camera file and the parts found beside it. False, with
// nothing changed, when there is nothing to join or the join fails.
bool join_leftover_parts(const std::filesystem::path& program, const MediaProber* prober,
                         const std::filesystem::path& camera_file);

}  // namespace lumetra::ffmpeg
