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
#include "setup/ybCommandLine.h"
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

class TYBExtractor {
public:
    TYBExtractor(const TYBExtractor&) = delete;
    TYBExtractor& operator=(const TYBExtractor&) = delete;
    virtual ~TYBExtractor();

    virtual bool PrepareEntry(std::string& path, const TFileInfo& entry);
    virtual void PrepareTargetFile(std::string& path);
    // Arranges for decoded to replace target, which another program holds open, at the next
    // start; false where that is not done (the entry then fails).
    virtual bool ReplaceAtNextStart(const std::string& decoded, const std::string& target);
    virtual void EntryExtracted(const std::string& path, const TFileInfo& entry);
    virtual std::unique_ptr<TYBHeader> CreateHeader();
    virtual void ExtractFiles(TProgressTarget* dialog);
    virtual std::string GetEntryPath(int index);
    virtual bool OpenPackageModule(const std::string& path);
    virtual bool LoadPackage(TStream& stream);
    virtual bool Welcome();
    virtual bool ReadHeader();
    virtual bool AskPassword();
    virtual bool SelectTargetFolder();
    virtual bool ExtractWithProgress();
    virtual bool Execute() = 0;

    // A line of the message table; raises EListError for a line the package lacks.
    std::string GetMessage(int index) const;
    // Accepts text when the check block decrypts to it; beeps otherwise.
    bool CheckPassword(const std::string& text);

    TStream* PackageStream = nullptr;
    std::string Password;
    TStringList Messages;
    std::string TargetFolder;
    bool OwnsModule = false;
    std::unique_ptr<TYBHeader> Header;
    HMODULE PackageModule = nullptr;
    TStringList TempFiles;
    // What the command line asks for: the package module, the target folder, the password
    // file.
    TSetupSwitches Switches;

    // Creates an extractor of class T with its header.
    template <typename T>
    static std::unique_ptr<T> Create()
    {
        std::unique_ptr<T> extractor(new T());
        extractor->Header = extractor->CreateHeader();
        return extractor;
    }

protected:
    TYBExtractor() = default;

    // Folders made or found during this extraction, looked up once: a folder known here
    // is taken to exist. Forgotten whenever an entry fails.
    bool FolderKnown(const std::string& folder) const;
    void NoteKnownFolder(const std::string& folder);

private:
    // Refuses a target folder given on the command line that cannot be one, before anything
    // is written: logged in silent mode, raised in every mode.
    void CheckTargetFolderSwitch() const;
    // Takes the password from the file given on the command line. False when it is wrong and
    // a person can still type it; in silent mode a wrong or unreadable file ends the run.
    bool PasswordFromFile();
    // False when the file data the table announces is longer than what follows the table.
    bool DataFitsPackage() const;
    // Writes the decoded entry to path; dataRead tells when its data has been taken.
    void WriteEntry(std::string& path, const TFileInfo& entry, bool& dataRead);
    // Puts the completely decoded file in the place of path; path becomes the decoded file
    // when that waits for the next start. Raises when the file cannot be put in place.
    void PlaceDecodedFile(const std::string& decoded, std::string& path);
    // Decodes the entry's data into file and closes it.
    void DecodeEntryFile(TFileStream& file, const TFileInfo& entry, bool& dataRead);
    void SkipEntryData(const TFileInfo& entry);
    // After the last entry: keeps the dialog up at least 1200 ms, then 500 ms at 100.
    void FinishProgress(TProgressTarget* dialog, DWORD start);

    // The one decoder of the run, for the current password.
    TEntryDecoder& Decoder();

    std::unique_ptr<TEntryDecoder> decoder_;
    std::vector<std::string> knownFolders_;
};
