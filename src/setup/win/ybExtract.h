// The extractor core: package module and stream, header, message table, password, target
// folder and the extraction of every file entry.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rtl/FileStream.h"
#include "rtl/StringList.h"
#include "rtl/Streams.h"
#include "rtl/win/Handles.h"
#include "run/RunContext.h"
#include "setup/ybDecode.h"
#include "setup/ybHeader.h"

// Where the extraction loop reports its progress: the progress dialog in a run.
class TProgressTarget {
public:
    virtual ~TProgressTarget() = default;
    // False once the user asked to cancel.
    virtual bool SetPosition(int percent) = 0;
    virtual void CloseProgress(bool success) = 0;
};

// What this run installs with: the steps fill it in order (the password step, then the
// target-folder phase) and the steps after them read it.
struct TSetupPlan {
    std::string Password;      // bytes of the ANSI code page; empty for a package without one
    std::string TargetFolder;  // where entries without a folder of their own go
};

class TYBExtractor {
public:
    TYBExtractor(const TYBExtractor&) = delete;
    TYBExtractor& operator=(const TYBExtractor&) = delete;
    virtual ~TYBExtractor();

    // Makes the folders of the entry's file; declined when the entry is to be skipped.
    virtual TStatus PrepareEntry(std::string& path, const TFileInfo& entry);
    // Arranges for decoded to replace target, which another program holds open, at the next
    // start; false where that is not done (the entry then fails).
    virtual bool ReplaceAtNextStart(const std::string& decoded, const std::string& target);
    virtual void EntryExtracted(const std::string& path, const TFileInfo& entry);
    virtual std::unique_ptr<TYBHeader> CreateHeader();
    // Fails only with the silent abort: every entry's error is told and answered in the loop.
    virtual TStatus ExtractFiles(TProgressTarget* dialog);
    virtual std::string GetEntryPath(int index);
    virtual bool OpenPackageModule(const std::string& path);
    // Declined for a package that cannot be used, already reported.
    virtual TStatus LoadPackage(TStream& stream);
    // Each of these is declined where the user (or the package's hook) ends the run.
    virtual TStatus Welcome();
    virtual bool ReadHeader();
    virtual TStatus AskPassword();
    virtual TStatus SelectTargetFolder();
    virtual TStatus ExtractWithProgress();
    // The run after the welcome: done when the run installed the product, declined when it
    // did not; fails with the silent abort only (every other error is told on the way).
    virtual TStatus Execute() = 0;

    // Fails when the message table lacks a line the run may ask for (it must have all of
    // them): after that every GetMessage has its line.
    TStatus CheckMessageTable() const;
    // A line of the message table.
    const std::string& GetMessage(int index) const { return Messages[index]; }
    // Accepts the typed text when the check block decrypts to it; beeps otherwise.
    bool CheckPassword(const std::string& text);

    const TSetupPlan& Plan() const { return plan_; }
    // The target folder chosen for this run: by the package's default, the command line or
    // the package's hook; the folder step may still ask the person.
    void ChooseTargetFolder(std::string folder) { plan_.TargetFolder = std::move(folder); }
    // The module that holds the package (this program's own unless one was given).
    HMODULE PackageModule() const { return packageModule_; }

    TStringList Messages;
    std::unique_ptr<TYBHeader> Header;
    TStringList TempFiles;
    // The run this extractor serves: its switches, silent or not, its log.
    TRunContext& Run;

    // Creates an extractor of class T with its header.
    template <typename T>
    static std::unique_ptr<T> Create(TRunContext& run)
    {
        std::unique_ptr<T> extractor(new T(run));
        extractor->Header = extractor->CreateHeader();
        return extractor;
    }

protected:
    explicit TYBExtractor(TRunContext& run) : Run(run) {}

    // Folders made or found during this extraction, looked up once: a folder known here
    // is taken to exist. Forgotten whenever an entry fails.
    bool FolderKnown(const std::string& folder) const;
    void NoteKnownFolder(const std::string& folder);

private:
    // Refuses a target folder given on the command line that cannot be one, before anything
    // is written: logged in silent mode, a failure in every mode.
    TStatus CheckTargetFolderSwitch() const;
    // Takes the password from the file given on the command line. Declined when it is wrong
    // and a person can still type it; in silent mode a wrong or unreadable file ends the run.
    TStatus PasswordFromFile();
    // False when the file data the table announces is longer than what follows the table.
    bool DataFitsPackage() const;
    // Writes the decoded entry to path; dataRead tells when its data has been taken.
    TStatus WriteEntry(std::string& path, const TFileInfo& entry, bool& dataRead);
    TStatus WriteEntryFile(std::string& path, const TFileInfo& entry, bool& dataRead, std::string& written);
    // Puts the completely decoded file in the place of path; path becomes the decoded file
    // when that waits for the next start. Fails when the file cannot be put in place.
    TStatus PlaceDecodedFile(const std::string& decoded, std::string& path);
    // Decodes the entry's data into file and closes it.
    TStatus DecodeEntryFile(TFileStream& file, const TFileInfo& entry, bool& dataRead);
    TStatus SkipEntryData(const TFileInfo& entry);
    // After the last entry: keeps the dialog up at least 1200 ms, then 500 ms at 100.
    void FinishProgress(TProgressTarget* dialog, DWORD start);
    // Tells the failed entry's error and takes the answer: declined when the extraction
    // stops there.
    TStatus AnswerEntryError(const std::string& path, const TFileInfo& entry, bool dataRead, int& index);

    // The one decoder of the run, for the current password.
    TEntryDecoder& Decoder();

    TSetupPlan plan_;
    TStream* packageStream_ = nullptr;
    HMODULE packageModule_ = nullptr;
    TModuleHandle loadedModule_;  // the package module when it is another file
    std::unique_ptr<TEntryDecoder> decoder_;
    std::vector<std::string> knownFolders_;
};
