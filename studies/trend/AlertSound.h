#pragma once
// Where the trend studies' audible alerts go: a wave file chosen by the
// user, or the system asterisk sound when none is set. The platform player
// plays asynchronously, so an alert never blocks the caller; tests put a
// recording output in its place.

#include <atomic>
#include <memory>
#include <string>
#include <thread>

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

// Takes an alert thread whose owner is going away while its sound may still play (a platform
// sound cannot be cut short, and closing a chart must not wait for it): the thread is joined
// once `done` is set, at a later hand-over or by JoinAdoptedAlertThreads; at exit it is let go.
void AdoptAlertThread(std::thread thread, std::shared_ptr<std::atomic<bool>> done);
// Joins every thread handed over; returns once their sounds have ended (for tests, after
// their output lets the sounds end).
void JoinAdoptedAlertThreads();
