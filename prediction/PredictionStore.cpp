// Model files of word prediction.
#include "PredictionStore.h"

#include "Device.h"
#include "Files.h"
#include "Log.h"
#include "Registry.h"
#include "SettingsStore.h"

#include <QDateTime>
#include <QLoggingCategory>

#include <sqlite3.h>

Q_DECLARE_LOGGING_CATEGORY(lcPrediction)

namespace prediction {

namespace {

platform::WString Wide(std::string_view text)
{
    return platform::FromUtf8(text);
}

platform::WString ModelName(std::string_view prefix, std::string_view lang)
{
    return platform::WString(ModelFolder) + u"\\" + Wide(prefix) + Wide(lang) + u".db";
}

// The tables presage keeps (_1_gram, _2_gram, ... with word columns and a
// count) and the way words are written (_case).
bool TablesArePresages(sqlite3 *db)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &stmt, nullptr) != SQLITE_OK)
        return false;
    bool ok = true;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const auto *name = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
        const std::string table = name ? name : "";
        if (table != "_case" && (table.size() < 7 || table[0] != '_' || table.substr(table.size() - 5) != "_gram"))
            ok = false;
    }
    sqlite3_finalize(stmt);
    return ok;
}

} // namespace

std::optional<std::filesystem::path> BaseModel(std::string_view lang)
{
    const std::string name = "database_" + std::string(lang) + ".db";
    if (std::optional<std::filesystem::path> own = platform::HostPath(ModelName("database_", lang)))
        return own;
    for (const char *folder : { NARREL_PREDICTION_MODEL_DIR, NARREL_PREDICTION_SYSTEM_DIR }) {
        std::error_code error;
        const std::filesystem::path path = std::filesystem::path(folder) / name;
        if (std::filesystem::is_regular_file(path, error))
            return path;
    }
    return std::nullopt;
}

platform::WString LearntModel(std::string_view lang)
{
    return ModelName("learnt_", lang);
}

StoreState CheckLearntModel(platform::WStringView devicePath)
{
    const std::optional<std::filesystem::path> host = platform::HostPath(devicePath);
    if (!host)
        return StoreState::Missing;
    std::error_code error;
    if (!std::filesystem::is_regular_file(*host, error))
        return std::filesystem::exists(*host, error) ? StoreState::Damaged : StoreState::Missing;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(host->c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return StoreState::Damaged;
    }
    bool sound = false;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &stmt, nullptr) == SQLITE_OK) {
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            const auto *answer = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
            sound = answer && std::string_view(answer) == "ok";
        }
        sqlite3_finalize(stmt);
    }
    sound = sound && TablesArePresages(db);
    sqlite3_close(db);
    return sound ? StoreState::Sound : StoreState::Damaged;
}

std::optional<platform::WString> SetAside(platform::WStringView devicePath, std::string_view date)
{
    const platform::WString from(devicePath);
    const platform::WString base = from + u".damaged-" + Wide(date);
    for (int n = 1; n < 100; ++n) {
        const platform::WString to = n == 1 ? base : base + u"-" + Wide(std::to_string(n));
        if (platform::FileExists(to))
            continue;
        if (!platform::MoveFile(from, to))
            break;
        platform::DeleteFile(from + u"-journal");
        platform::LogEvent("word prediction: the learnt words in " + platform::ToUtf8(from)
            + " were damaged; set aside as " + platform::ToUtf8(to) + ", learning starts afresh");
        return to;
    }
    RemoveLearntModel(from);
    platform::LogEvent("word prediction: the learnt words in " + platform::ToUtf8(from)
        + " were damaged and could not be set aside; removed, learning starts afresh");
    return std::nullopt;
}

bool CreateLearntModel(platform::WStringView devicePath)
{
    const platform::WString temp = platform::WString(devicePath) + u".new";
    platform::DeleteFile(temp);
    const std::optional<std::filesystem::path> host = platform::HostPath(temp, platform::Resolve::ForCreate);
    if (!host)
        return false;
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(
                  host->c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr)
        == SQLITE_OK;
    ok = ok
        && sqlite3_exec(db,
               "CREATE TABLE _1_gram (word TEXT, count INTEGER, UNIQUE(word));"
               "CREATE TABLE _2_gram (word_1 TEXT, word TEXT, count INTEGER, UNIQUE(word_1, word));"
               "CREATE TABLE _3_gram (word_2 TEXT, word_1 TEXT, word TEXT, count INTEGER, UNIQUE(word_2, word_1, "
               "word));",
               nullptr, nullptr, nullptr)
            == SQLITE_OK;
    ok = sqlite3_close(db) == SQLITE_OK && ok;
    if (ok && platform::MoveFile(temp, devicePath))
        return true;
    qCDebug(lcPrediction) << "an empty learnt model cannot be made:" << host->c_str();
    platform::DeleteFile(temp);
    return false;
}

bool RemoveLearntModel(platform::WStringView devicePath)
{
    const platform::WString path(devicePath);
    platform::DeleteFile(path + u"-journal");
    return !platform::FileExists(path) || platform::DeleteFile(path);
}

bool LoadPredictionOn()
{
    uint32_t value = 1;
    platform::RegQueryDword(settings::ProductKey, PredictionOnName, value);
    return value != 0;
}

bool SavePredictionOn(bool on)
{
    platform::HKEY key = nullptr;
    if (platform::RegCreateKeyEx(settings::ProductKey, &key) != platform::ERROR_SUCCESS)
        return false;
    const uint32_t value = on ? 1 : 0;
    const bool ok = platform::RegSetValueEx(key, PredictionOnName, platform::REG_DWORD,
                        reinterpret_cast<const uint8_t *>(&value), sizeof value)
        == platform::ERROR_SUCCESS;
    platform::RegCloseKey(key);
    return ok;
}

std::string Today()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
}

} // namespace prediction
