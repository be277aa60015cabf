// vekpack: packs a folder into a game archive, lists one, and checks or extracts one
// through the engine's own reader, verifying every entry's checksum.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/uFilePack.h"
#include "foundation/uFileStream.h"
#include "foundation/uHashTable.h"
#include "foundation/uMisc.h"
#include "platform/GamePath.h"
#include "platform/LittleEndian.h"
#include "platform/Sjis.h"
#include "tools/lib/PackWriter.h"

namespace fs = std::filesystem;
using namespace vek;

namespace {

void Usage() {
  std::fprintf(stderr,
               "usage:\n"
               "  vekpack pack <folder> <out-base> [--no-index] [--no-compress] [--no-scramble]\n"
               "      writes <out-base>.pack and <out-base>.hash (e.g. GameData/data0)\n"
               "  vekpack list <archive>\n"
               "  vekpack check <archive>\n"
               "  vekpack extract <archive> <folder>\n"
               "  <archive> is the .pack file or its base name.\n");
}

// Archive names are Shift-JIS; messages and extracted file names use UTF-8.
std::string Shown(const std::string& sjis) {
  return SjisToUtf8(sjis);
}

// Answers the exit code: 2 for a wrong command line, 1 when collecting or writing fails, 0
// otherwise. The folder and output base must come first, since everything after them is read as an
// option.
int Pack(const std::vector<std::string>& args) {
  if (args.size() < 2) {
    Usage();
    return 2;
  }
  tools::TPackOptions options;
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--no-index")
      options.writeIndex = false;
    else if (args[i] == "--no-compress")
      options.compress = false;
    else if (args[i] == "--no-scramble")
      options.scramble = false;
    else {
      std::fprintf(stderr, "vekpack: unknown option %s\n", args[i].c_str());
      return 2;
    }
  }
  std::vector<tools::TPackEntry> entries;
  std::string error;
  if (!tools::CollectFolder(args[0], entries, &error)) {
    std::fprintf(stderr, "vekpack: %s\n", error.c_str());
    return 1;
  }
  // The engine reads scripts as Shift-JIS whatever they hold: a script saved in UTF-8
  // packs and runs, and shows its Japanese garbled.
  for (const auto& e : entries) {
    // The length test comes first because size() - 2 is unsigned and would wrap for a shorter
    // name. The ending is compared without regard to case, so LOUD.S counts as a script.
    if (e.name.size() < 2 || !SameText(std::string_view(e.name).substr(e.name.size() - 2), ".s"))
      continue;
    const std::string problem = tools::ScriptEncodingProblem(e.data);
    if (!problem.empty())
      std::fprintf(stderr,
                   "vekpack: warning: %s: %s (scripts are read as Shift-JIS; "
                   "iconv -f UTF-8 -t CP932 converts one)\n",
                   Shown(e.name).c_str(), problem.c_str());
  }
  if (!tools::WritePack(args[1], entries, options, &error)) {
    std::fprintf(stderr, "vekpack: %s\n", error.c_str());
    return 1;
  }
  // Given either GameData/data0 or GameData/data0.pack, this shows GameData/data0.pack.
  std::printf("%zu file%s packed into %s\n", entries.size(), entries.size() == 1 ? "" : "s",
              fs::path(args[1]).replace_extension(".pack").c_str());
  return 0;
}

// Opens the archive and reports what is wrong with its trailer, directory or index.
// Answers false when it cannot be read at all.
bool OpenArchive(const std::string& arg, std::unique_ptr<THashFilePack>& archive, int& problems) {
  archive = std::make_unique<THashFilePack>(fs::path(arg), false);
  TFilePack* pack = archive->Pack();
  const std::string packPath = archive->PackPath().string();
  if (!pack) {
    std::fprintf(stderr, "vekpack: %s: no such archive\n", packPath.c_str());
    return false;
  }
  if (pack->DirectoryDamaged()) {
    std::fprintf(stderr, "vekpack: %s: damaged directory (counts or offsets past the end)\n",
                 packPath.c_str());
    return false;
  }
  std::error_code ec;
  // A count of zero has two meanings: an empty archive, which is a trailer and nothing more, or a
  // file in which no trailer was found. The size tells them apart. If the size cannot be read,
  // file_size gives the largest value and the file is refused.
  if (pack->Count() == 0 && fs::file_size(archive->PackPath(), ec) != kPackTrailerSize) {
    std::fprintf(stderr, "vekpack: %s: not an archive (no trailer found)\n", packPath.c_str());
    return false;
  }
  // An index is optional, so its absence is no problem. A bad one is counted but does not stop the
  // caller, because the entries can be read by number without it.
  if (fs::is_regular_file(archive->HashPath(), ec)) {
    THashTable index(kPackIndexBuckets);
    if (!index.LoadFromFile(archive->HashPath())) {
      std::fprintf(stderr, "vekpack: %s: damaged index\n", archive->HashPath().c_str());
      ++problems;
    } else if (index.EntryCount() != static_cast<uint32_t>(pack->Count())) {
      std::fprintf(stderr, "vekpack: %s: index holds %u names, the archive %d\n",
                   archive->HashPath().c_str(), index.EntryCount(), pack->Count());
      ++problems;
    }
  }
  return true;
}

int List(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    Usage();
    return 2;
  }
  std::unique_ptr<THashFilePack> archive;
  int problems = 0;
  if (!OpenArchive(args[0], archive, problems)) return 1;
  TFilePack* pack = archive->Pack();
  for (int32_t i = 0; i < pack->Count(); ++i) {
    const auto& r = pack->GetRecord(i);
    // The columns are stored size, flags, checksum and name; "C-" marks an entry that is
    // compressed but not scrambled.
    std::printf("%10u %c%c %08X %s\n", r.storedSize, r.compressed ? 'C' : '-',
                r.scrambled ? 'S' : '-', r.checksum, Shown(pack->Name(i)).c_str());
  }
  std::printf("%d entries%s\n", pack->Count(), archive->Index() ? ", indexed" : "");
  // A faulty index still lets the whole list print, but the exit code tells of it.
  return problems ? 1 : 0;
}

// Reads every entry with checksums on; writes them below outFolder when given.
int Extract(const std::vector<std::string>& args, bool write) {
  if (args.size() != (write ? 2u : 1u)) {
    Usage();
    return 2;
  }
  std::unique_ptr<THashFilePack> archive;
  int problems = 0;
  if (!OpenArchive(args[0], archive, problems)) return 1;
  TFilePack* pack = archive->Pack();
  std::string crcFailed;
  // OpenEntry gives null for a bad checksum and for contents that cannot be decoded. The hook
  // records the name in the first case, which lets the message below say which it was.
  pack->SetCRCErrorHook([&](const std::string& name) { crcFailed = name; });
  pack->SetCheckCRC(true);
  THashTable* index = archive->Index();
  for (int32_t i = 0; i < pack->Count(); ++i) {
    const std::string& name = pack->Name(i);
    const std::string shown = Shown(name);
    if (index && index->EntryCount() > 0) {
      uint8_t pos[2];
      // The index stores an entry's number as two bytes, low byte first: 05 01 means entry 261. It
      // must lead back to the very entry whose name was looked up.
      if (!index->Get(name, pos, 2) || le::GetU16(pos) != i) {
        std::fprintf(stderr, "vekpack: %s: missing or wrong in the index\n", shown.c_str());
        ++problems;
      }
    }
    // A name left from an earlier mismatch would make a later decoding failure look like a
    // checksum error.
    crcFailed.clear();
    std::unique_ptr<TMemoryStream> data = pack->OpenEntry(i);
    if (!data) {
      std::fprintf(
          stderr, "vekpack: %s: %s\n", shown.c_str(),
          crcFailed.empty() ? "damaged contents (cannot be decoded)" : "checksum mismatch");
      ++problems;
      continue;
    }
    // The check command ends here for each entry: it has been read in full and nothing is written.
    if (!write) continue;
    // Tested before the target path is built, so a refused entry creates neither folder nor file.
    if (!IsConfinedPath(name)) {
      std::fprintf(stderr, "vekpack: %s: name leaves the folder, not written\n", shown.c_str());
      ++problems;
      continue;
    }
    std::string relative = shown;
    // Done on the UTF-8 text because a 5C byte in Shift-JIS may be the second half of a character,
    // as in 表. In UTF-8 that byte is only ever a backslash.
    for (char& c : relative)
      if (c == '\\') c = '/';
    const fs::path target = fs::path(args[1]) / relative;
    std::error_code ec;
    // The error is not looked at here; if the folder could not be made, saving the file fails and
    // is reported.
    fs::create_directories(target.parent_path(), ec);
    if (!SaveToFile(*data, target)) {
      std::fprintf(stderr, "vekpack: cannot write %s\n", target.c_str());
      ++problems;
    }
  }
  // Reached after all entries have been tried, so one run names every damaged one.
  if (problems) {
    std::fprintf(stderr, "vekpack: %s: %d problem(s) found\n", archive->PackPath().c_str(),
                 problems);
    return 1;
  }
  std::printf("%d entries %s\n", pack->Count(), write ? "extracted" : "verified");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    Usage();
    return 2;
  }
  const std::string command = argv[1];
  // With at least two arguments this range is valid, and it is empty when only the command is
  // given.
  const std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "pack") return Pack(args);
  if (command == "list") return List(args);
  if (command == "check") return Extract(args, false);
  if (command == "extract") return Extract(args, true);
  Usage();
  return 2;
}
