#include "studies/trend/AlertSound.h"

#include "platform/system/Shell.h"

#include <atomic>

namespace
{
std::atomic<IAlertSoundOutput*> g_output{nullptr};

void PlayOnPlatform(const std::string& waveFile)
{
    if (waveFile.empty())
        PlaySound("SystemAsterisk", nullptr, SND_ALIAS | SND_ASYNC);
    else
        PlaySound(waveFile.c_str(), nullptr, SND_FILENAME | SND_ASYNC);
}
} // namespace

IAlertSoundOutput* SetAlertSoundOutput(IAlertSoundOutput* output)
{
    return g_output.exchange(output);
}

void PlayAlertSound(const std::string& waveFile)
{
    if (IAlertSoundOutput* output = g_output.load())
        output->Play(waveFile);
    else
        PlayOnPlatform(waveFile);
}
