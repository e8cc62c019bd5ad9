// Debug-level logging of silent failures: Qt logging categories, one per
// component ("narrel.platform", "narrel.service", ...). Enable with
// QT_LOGGING_RULES="narrel.*.debug=true".
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
