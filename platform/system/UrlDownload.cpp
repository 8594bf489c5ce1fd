/*
 * Fetches an https address with libcurl into a companion file and renames that file to the
 * requested path once everything has succeeded. One Transfer, local to DownloadUrlToFile, links
 * the steps: Configure hands its address to libcurl, OnBody and OnProgress record in it why they
 * stopped the transfer, and Classify turns those flags, the curl code and the HTTP status into the
 * outcome. The call blocks, so the pointers given to libcurl stay valid until the handle is
 * cleaned up.
 */
#include "platform/system/UrlDownload.h"

#include "platform/system/HttpClient.h"
#include "platform/system/detail/HttpShared.h"

#include <cstdio>
#include <filesystem>
#include <strings.h>
#include <system_error>

namespace urldownload_detail
{
struct Transfer
{
    std::FILE* file = nullptr;
    std::uint64_t written = 0;
    std::uint64_t limit = 0;
    bool tooLarge = false;
    bool writeFailed = false;
    bool aborted = false;
    const UrlDownloadProgress* progress = nullptr;
};

size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const std::uint64_t bytes = static_cast<std::uint64_t>(size) * count;
    // The bytes written never exceed the limit, so the subtraction cannot wrap, whereas adding to
    // the written count could. With a limit of 100 and 90 written, 10 more bytes pass and 11 are
    // refused.
    if (bytes > transfer->limit - transfer->written)
    {
        // Returning a count other than the one delivered makes libcurl end with a write error, so
        // the flag keeps the real reason for Classify.
        transfer->tooLarge = true;
        return 0;
    }
    if (std::fwrite(data, 1, bytes, transfer->file) != bytes)
    {
        transfer->writeFailed = true;
        return 0;
    }
    transfer->written += bytes;
    return bytes;
}

int OnProgress(void* user, curl_off_t downTotal, curl_off_t downNow, curl_off_t, curl_off_t)
{
    auto* transfer = static_cast<Transfer*>(user);
    if (transfer->progress == nullptr || !*transfer->progress)
        return 0;
    const auto total = static_cast<std::uint64_t>(downTotal > 0 ? downTotal : 0);
    const auto now = static_cast<std::uint64_t>(downNow > 0 ? downNow : 0);
    if (!(*transfer->progress)(now, total))
    {
        transfer->aborted = true;
        return 1;
    }
    return 0;
}

bool IsHttps(const std::string& url)
{
    // The prefix is 8 characters long, so the size test demands at least one character after it;
    // the scheme's case does not matter.
    return url.size() > 8 && strncasecmp(url.c_str(), "https://", 8) == 0;
}

void Remove(const std::string& path)
{
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

UrlDownloadOutcome Fail(UrlDownloadOutcome outcome, const char* why)
{
    outcome.result = UrlDownloadResult::Failed;
    outcome.error = why;
    return outcome;
}

// The outcome of a finished transfer, before the file is moved into place.
UrlDownloadOutcome Classify(CURLcode code, const Transfer& transfer, long status)
{
    UrlDownloadOutcome outcome;
    outcome.status = static_cast<int>(status);
    // The flags come before the curl code, because a callback that stopped the transfer shows up
    // there only as a general abort or write error.
    if (transfer.aborted)
    {
        outcome.result = UrlDownloadResult::Aborted;
        return outcome;
    }
    if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
        return Fail(outcome, "the file is larger than allowed");
    if (transfer.writeFailed)
        return Fail(outcome, "the file could not be written");
    // An error page is a completed transfer for libcurl, since FAILONERROR is off, so only the
    // status tells it from the wanted file.
    if (code == CURLE_OK && status != 200)
        return Fail(outcome, "the server refused the download");
    if (code == CURLE_PARTIAL_FILE)
        return Fail(outcome, "the download was cut short");
    if (code == CURLE_OPERATION_TIMEDOUT)
        return Fail(outcome, "the server stopped sending");
    if (code != CURLE_OK)
        return Fail(outcome, curl_easy_strerror(code));
    outcome.result = UrlDownloadResult::Complete;
    return outcome;
}

void Configure(CURL* curl, const std::string& url, Transfer& transfer, const std::string& extraCaFile,
               int stallSeconds)
{
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!extraCaFile.empty())
    {
        // The hook supplies the system's authorities together with the extra one, so libcurl's own
        // CA locations are cleared, and the zero timeout keeps it from reusing a cached store.
        curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
        curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
        curl_easy_setopt(curl, CURLOPT_CA_CACHE_TIMEOUT, 0L);
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &http_detail::AddExtraAuthority);
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &extraCaFile);
    }
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 60L);
    // Less than one byte a second for this long ends the download.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Zero would switch the stall check off, so zero and negative values fall back to 60 seconds.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(stallSeconds > 0 ? stallSeconds : 60));
    // Refuses early when the server announces too large a length; OnBody enforces the limit when
    // no length is announced.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer.limit));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 0L);
}
} // namespace urldownload_detail

UrlDownloadOutcome DownloadUrlToFile(const std::string& url, const std::string& path,
                                     const UrlDownloadProgress& progress, std::uint64_t maxBytes,
                                     int stallSeconds)
{
    namespace d = urldownload_detail;
    UrlDownloadOutcome outcome;
    if (!d::IsHttps(url) || path.empty())
        return d::Fail(outcome, "only secure web addresses are downloaded");
    http_detail::GlobalInit();
    const std::string partial = path + ".part";
    d::Transfer transfer;
    transfer.limit = maxBytes;
    transfer.progress = &progress;
    transfer.file = std::fopen(partial.c_str(), "wb");
    if (transfer.file == nullptr)
        return d::Fail(outcome, "the file could not be created");
    CURL* curl = curl_easy_init();
    if (curl == nullptr)
    {
        std::fclose(transfer.file);
        d::Remove(partial);
        return d::Fail(outcome, "the download could not start");
    }
    const std::string extraCaFile = GetHttpExtraCaFile();
    d::Configure(curl, url, transfer, extraCaFile, stallSeconds);
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    // The last buffered bytes may leave the process only on closing, so a failed close counts as a
    // failed write. This must come before Classify and the rename.
    const bool closed = std::fclose(transfer.file) == 0;
    transfer.writeFailed = transfer.writeFailed || !closed;
    outcome = d::Classify(code, transfer, status);
    if (outcome.result != UrlDownloadResult::Complete)
    {
        d::Remove(partial);
        return outcome;
    }
    std::error_code error;
    // Both names are in the same directory, so the rename replaces an earlier file at the path
    // without copying; until here that earlier file is untouched.
    std::filesystem::rename(partial, path, error);
    if (error)
    {
        d::Remove(partial);
        return d::Fail(outcome, "the file could not be written");
    }
    return outcome;
}
