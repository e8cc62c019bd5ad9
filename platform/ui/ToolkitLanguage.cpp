// The toolkit's texts in the dialog language (see ToolkitLanguage.h).
#include "ToolkitLanguage.h"

#include "UiLog.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace platform::ui {

bool UseToolkitLanguage(uint32_t dialogLanguage)
{
    static QTranslator *german = nullptr;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return false;
    if (dialogLanguage != 0) {
        if (german)
            QCoreApplication::removeTranslator(german);
        return true;
    }
    if (!german) {
        auto *translator = new QTranslator(app);
        if (!translator->load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            qCDebug(lcUi) << "the toolkit's German texts are not installed; they stay English";
            delete translator;
            return false;
        }
        german = translator;
    }
    // Installing an installed translator again moves it to the front only.
    QCoreApplication::installTranslator(german);
    return true;
}

} // namespace platform::ui
