// The exported hooks of Narrel_Setup.
#include "SetupHooks.h"

#include "SetupSteps.h"

namespace {

platform::WStringView FolderOf(const char16_t *installFolder)
{
    // A view cannot be built from a null pointer, because its length is found by reading the text;
    // null becomes the empty view.
    return installFolder ? platform::WStringView(installFolder) : platform::WStringView();
}

} // namespace

extern "C" {

int Install_Init(void *, int, int, const char16_t *)
{
    setup::StopSuitePrograms();
    return codeINSTALL_INIT_CONTINUE;
}

int Install_Exit(void *, const char16_t *installFolder, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t)
{
    const platform::WStringView folder = FolderOf(installFolder);
    setup::WriteSettings(folder);
    setup::CreateFolders(folder);
    setup::PlaceVoiceFiles(folder);
    setup::MoveFilesHome(folder);
    setup::PlaceSampleConfig(folder);
    setup::WritePhraseProgramPath();
    setup::ReloadToday();
    return codeINSTALL_EXIT_DONE;
}

int Uninstall_Init(void *, const char16_t *)
{
    setup::StopSuitePrograms();
    return codeUNINSTALL_INIT_CONTINUE;
}

int Uninstall_Exit(void *)
{
    setup::ReloadToday();
    return codeUNINSTALL_EXIT_DONE;
}

} // extern "C"
