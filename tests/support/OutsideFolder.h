// A folder outside the device root that a test plants links into, watched with
// inotify: Touched() lists every open, read, write, creation, change or
// removal that happened in it since it was made, so a test can show that the
// suite created, changed and read nothing outside its device.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

class COutsideFolder
{
public:
    COutsideFolder(); // with one file "secret" holding "secret"
    ~COutsideFolder();
    COutsideFolder(const COutsideFolder &) = delete;
    COutsideFolder &operator=(const COutsideFolder &) = delete;

    const std::filesystem::path &Path() const { return m_path; }
    std::filesystem::path Secret() const { return m_path / "secret"; }
    // What happened in the folder since it was made (or since the last call),
    // one line per event: "OPEN secret", "CREATE x"; empty when nothing did.
    std::vector<std::string> Touched();

private:
    std::filesystem::path m_path;
    int m_inotify = -1;
};
