// The platform layer's logging category. Debug messages are off unless
// QT_LOGGING_RULES enables them ("narrel.*.debug=true").
#include "Log.h"

Q_LOGGING_CATEGORY(lcPlatform, "narrel.platform", QtInfoMsg)
