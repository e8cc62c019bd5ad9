// Debug-level logging of the engine's silent failures ("narrel.engine").
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcEngine)
