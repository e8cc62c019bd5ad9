// Debug-level logging of the window layer ("narrel.platform.ui").
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcUi)
