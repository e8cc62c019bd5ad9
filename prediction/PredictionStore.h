// Where the models of word prediction lie, and the care of the learnt models.
//
// The fixed model of a language is "database_<lang>.db": in the device's
// "\Korvex-GMBH\Quillon\Prediction" folder where one was put there, else the
// one built with the suite (German, French), else presage's own (English,
// Spanish, Italian). The learnt model of a language is
// "\Korvex-GMBH\Quillon\Prediction\learnt_<lang>.db" in the device.
//
// A learnt model that is not a sound SQLite database is set aside under
// "learnt_<lang>.db.damaged-<YYYY-MM-DD>" (a number added when that name is
// taken), named in the device's log, and a fresh one is started. Any thread.
#pragma once

#include "WideText.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace prediction {

inline constexpr char16_t ModelFolder[] = u"\\Korvex-GMBH\\Quillon\\Prediction";

// The fixed model of a language (host path), or nothing when there is none.
std::optional<std::filesystem::path> BaseModel(std::string_view lang);

// The device path of a language's learnt model.
platform::WString LearntModel(std::string_view lang);

enum class StoreState { Missing, Sound, Damaged };
// Whether the learnt model at devicePath can be used: a SQLite database whose
// integrity check passes and whose tables (where it has them) are presage's
// and the written forms of CWordPredictor.
StoreState CheckLearntModel(platform::WStringView devicePath);

// Sets a damaged learnt model aside (renamed with the date) and logs it. The
// new name, or nothing when it could not be renamed (it is then deleted, so
// prediction still starts afresh).
std::optional<platform::WString> SetAside(platform::WStringView devicePath, std::string_view date);

// Makes an empty learnt model with presage's tables (built under a temporary
// name and renamed into place, so no half-made model is ever opened).
bool CreateLearntModel(platform::WStringView devicePath);

// Removes a learnt model and its journal, so the next one starts empty.
bool RemoveLearntModel(platform::WStringView devicePath);

// Whether prediction is on: the registry value "WordPrediction" (REG_DWORD,
// 0 off) of the product key; on where it is missing.
inline constexpr char16_t PredictionOnName[] = u"WordPrediction";
bool LoadPredictionOn();
bool SavePredictionOn(bool on);

// Today's date as "YYYY-MM-DD" (UTC).
std::string Today();

} // namespace prediction
