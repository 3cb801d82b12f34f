// TesseraEngine: the offline caller-ID lookup over the city databases that
// the dialer application has downloaded, through the engine facade.
//
// The facade keeps no city between lookups. For every lookup, under one
// class-level lock, the add-on opens the data files of every downloaded
// city (the CITY table, read afresh), registers each city that has its
// data, index and table files in caller-ID mode, asks the number, removes
// the registered cities again and closes every file it opened: a city that
// is skipped or refused has its files closed too, so a lookup leaves no
// descriptor open.
//
// The size each file has when it is opened goes to the facade with the
// handles, so the engine does not ask the files again.
//
// A city's folder is the dialer's documents folder followed directly by the
// city's mainFilePath ("/cityData/beijing/"). A path with a ".." component
// names no city of the dialer, nor does a path holding a NUL byte (the
// kernel would read "..\0x" as ".."), and a folder whose resolved path
// (symbolic links followed) lies outside the resolved documents folder is
// not the dialer's either: all are skipped before anything is opened, and
// logged (a path shown with each NUL written "\0", never the raw byte). The
// documents folder and each city folder are held open while the city's
// files are opened from them, a component at a time (platform
// ResolvedFolder), so a folder on the way that is swapped for a link in the
// meantime cannot lead an open elsewhere. Only regular files are opened:
// anything else at a file's path counts as no file, and so does a file
// whose resolved path (its links followed) lies outside the resolved
// documents folder; such a file is not opened at all.
//
// The documents folder may be relative (a device folder given relative to
// the working folder): it is taken after the working folder's resolved
// path and reads exactly as its absolute form. A documents folder or city
// folder that cannot be opened is logged with the reason (the system's
// text for the error), and its cities are skipped.
//
// Class operations only; any thread may call (lookups queue on the lock).

#ifndef TWEAK_TESSERA_ENGINE_H_
#define TWEAK_TESSERA_ENGINE_H_

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "tessera/contacts/contact_engine.h"
#include "tweak/number_info_model.h"

namespace tweak {

class TesseraEngine {
 public:
  TesseraEngine() = delete;

  // The file names of a city, in the order of a FileDescription.
  static constexpr const char* kCityFileNames[] = {
      "priority.img",   "data.img",        "index.img",        "table.img",        "number.img",
      "dataUpdate.img", "indexUpdate.img", "tableUpdate.img", "numberUpdate.img"};

  // The cities of one lookup: the registration answers (refusals included)
  // and every file opened for them, closed by closeFiles or at the end.
  class LoadedCities {
   public:
    LoadedCities() = default;
    ~LoadedCities() { closeFiles(); }
    LoadedCities(const LoadedCities&) = delete;
    LoadedCities& operator=(const LoadedCities&) = delete;
    LoadedCities(LoadedCities&&) = default;
    LoadedCities& operator=(LoadedCities&&) = default;

    const std::vector<int>& answers() const { return answers_; }
    // REQUIRES: every registered city has been removed from the facade.
    void closeFiles();

   private:
    friend class TesseraEngine;
    struct Closer {
      void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::vector<int> answers_;
    std::vector<std::unique_ptr<std::FILE, Closer>> files_;
  };

  // The lookup: when record.isCallerId is set, true at once; otherwise the
  // cities are registered, record.normalizedNumber asked and the cities
  // removed. A hit fills name, classify, markCount (0: offline data carry no
  // marks), versionTime (the data time), verified (false), cacheLevel (3),
  // vipId and isCallerId. Answers record.isCallerId.
  static bool fillNumberInfo(NumberInfoModel& record);
  // Opens and registers the downloaded cities (see the file comment).
  // REQUIRES: the class lock is held (fillNumberInfo holds it).
  static LoadedCities loadCityFiles();
  // The same for the given cities (mainFilePaths) below the documents
  // folder documents; the folder is not opened when there is no city.
  // REQUIRES: the class lock is held, or no other lookup runs (tests).
  static LoadedCities loadCityFiles(const std::vector<platform::String>& cities,
                                    const platform::String& documents);
  // The file name in folder (held), opened read-only; null when no regular
  // file is there (a FIFO, device or folder is not opened), when the file's
  // resolved path lies outside realDocuments (the resolved documents
  // folder; the file is not opened), or when it cannot be opened. A given
  // *size receives the file's size when it opens.
  static std::FILE* openFile(std::string_view name, const platform::ResolvedFolder& folder,
                             const std::string& realDocuments, int64_t* size = nullptr);

  // The process's one facade, created on first use and never destroyed.
  // REQUIRES: callers outside this class hold no lookup concurrently
  // (tests use it to see that no city stays registered).
  static tessera::ContactEngine& contactEngine();
};

}  // namespace tweak

#endif  // TWEAK_TESSERA_ENGINE_H_
