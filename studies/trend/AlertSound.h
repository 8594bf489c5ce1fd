#pragma once
// Where the trend studies' audible alerts go: a wave file chosen by the
// user, or the system asterisk sound when none is set. The platform player
// plays asynchronously, so an alert never blocks the caller; tests put a
// recording output in its place.

#include <atomic>
#include <string>

class IAlertSoundOutput
{
public:
    virtual ~IAlertSoundOutput() = default;
    // `waveFile` empty: the system asterisk sound. Must not block for long.
    virtual void Play(const std::string& waveFile) = 0;
    // For worker threads: returns when the sound has ended. An output that
    // can cut a sound short does so once `stop` is set.
    virtual void PlayAndWait(const std::string& waveFile, const std::atomic<bool>& stop) { Play(waveFile); }
};

// Replaces the output (null: the platform's player again); returns the previous one.
IAlertSoundOutput* SetAlertSoundOutput(IAlertSoundOutput* output);

// Plays through the current output; the outcome is not reported.
void PlayAlertSound(const std::string& waveFile);
// The same, returning when the sound has ended: only for worker threads.
void PlayAlertSoundAndWait(const std::string& waveFile, const std::atomic<bool>& stop);
