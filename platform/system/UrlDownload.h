#pragma once
// Downloading one web address into one file, with progress and abort, over
// verified TLS (the system's authorities plus the extra one of
// SetHttpExtraCaFile). The bytes go to a companion file ("<path>.part") that
// becomes `path` only once the whole body has arrived; whatever ends the
// download early removes it, so a file at `path` is always complete.

#include <cstdint>
#include <functional>
#include <string>

enum class UrlDownloadResult
{
    Complete,
    Failed,  // network, server reply, size or file error: see `error`
    Aborted, // the progress callback asked to stop
};

struct UrlDownloadOutcome
{
    UrlDownloadResult result = UrlDownloadResult::Failed;
    int status = 0;    // the HTTP status of the final reply, 0 when none came
    std::string error; // why it failed, for the user; empty otherwise
};

// Called on the downloading thread with the bytes so far and the bytes the
// reply announced (0 while the length is unknown), and also while nothing
// arrives (about once a second); returning false aborts the download.
using UrlDownloadProgress = std::function<bool(std::uint64_t received, std::uint64_t total)>;

// The largest file a download may produce unless the caller says otherwise.
constexpr std::uint64_t URL_DOWNLOAD_DEFAULT_LIMIT = std::uint64_t(1) << 30;

// Only https addresses are fetched; redirects are followed (at most five, https
// only). A download that receives nothing for `stallSeconds` fails. Blocks;
// call on a worker thread.
UrlDownloadOutcome DownloadUrlToFile(const std::string& url, const std::string& path,
                                     const UrlDownloadProgress& progress,
                                     std::uint64_t maxBytes = URL_DOWNLOAD_DEFAULT_LIMIT,
                                     int stallSeconds = 60);
