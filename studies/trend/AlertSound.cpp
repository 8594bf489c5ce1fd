#include "studies/trend/AlertSound.h"

#include "platform/system/Shell.h"

#include <atomic>

namespace
{
std::atomic<IAlertSoundOutput*> g_output{nullptr};

void PlayOnPlatform(const std::string& waveFile, DWORD mode)
{
    if (waveFile.empty())
        PlaySound("SystemAsterisk", nullptr, SND_ALIAS | mode);
    else
        PlaySound(waveFile.c_str(), nullptr, SND_FILENAME | mode);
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
        PlayOnPlatform(waveFile, SND_ASYNC);
}

void PlayAlertSoundAndWait(const std::string& waveFile, const std::atomic<bool>& stop)
{
    if (IAlertSoundOutput* output = g_output.load())
        output->PlayAndWait(waveFile, stop);
    else
        PlayOnPlatform(waveFile, SND_SYNC);
}
