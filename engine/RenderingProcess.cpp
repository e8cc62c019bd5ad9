// The rendering process; see RenderingProcess.h.
#include "RenderingProcess.h"

#include "RenderWorker.h"

#include <espeak-ng/speak_lib.h>

#include <cstring>
#include <string>
#include <unistd.h>

namespace engine {

void RunRenderingProcess(int socket, const RenderingRequest &request, int sampleRate)
{
    const std::string voice(request.voice, strnlen(request.voice, sizeof request.voice));
    const pid_t self = ::getpid();
    const RenderingAnswer answer { espeak_SetVoiceByName(voice.c_str()) == EE_OK ? 0 : 1, self };
    espeak_SetParameter(espeakRATE, request.rate, 0);
    espeak_SetParameter(espeakPITCH, request.pitch, 0);
    if (!SendAll(socket, &answer, sizeof answer) || answer.status != 0)
        ::_exit(0);
    while (true) {
        char tag = 0;
        int group = -1;
        if (ReceiveWithFd(socket, &tag, 1, group) == 0)
            ::_exit(0); // the rendering was closed, or its process ended: the workers go with us
        if (group < 0)
            continue;
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (!TieToParent(self))
                ::_exit(1);
            RunRenderWorker(group, socket, request.stretch, sampleRate);
        }
        // A failed fork closes the group's socket unanswered: the rendering fails.
        ::close(group);
    }
}

} // namespace engine
