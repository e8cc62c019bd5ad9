// Resources of the configuration program.
#include "ConfigPage.h"

static void InitConfigQrc()
{
    Q_INIT_RESOURCE(config);
}

namespace config {

QString DialogPrefix()
{
    return QStringLiteral(":/config/dialogs");
}

void InitResources()
{
    InitConfigQrc();
}

} // namespace config
