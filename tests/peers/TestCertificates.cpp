/*
 * Makes a small certificate chain with OpenSSL: a self-signed authority and a loopback server
 * certificate that it signs, each on a fresh P-256 key. MakeTestCertificates builds and writes a
 * set, LoadOrMakeTestCertificates first tries to reuse one on disk, and SharedTestCertificates
 * hands out one set per process unless UseTestCertificates has put another in Chosen. Failures
 * travel in the ok and error fields of the result. The authority's private key is not written to
 * disk, so authority and server certificate are replaced together.
 */
#include "tests/peers/TestCertificates.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace testcerts_detail
{
using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

KeyPtr NewKey()
{
    return KeyPtr(EVP_EC_gen("P-256"), &EVP_PKEY_free);
}

// Builds the extension from its text form, such as "critical,CA:TRUE". The context names issuer
// and subject because "hash" and "keyid:always" are worked out from those certificates.
bool AddExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension == nullptr)
        return false;
    bool ok = X509_add_ext(cert, extension, -1) == 1;
    // X509_add_ext stores a copy, so this one is freed whether or not adding it worked.
    X509_EXTENSION_free(extension);
    return ok;
}

// With a null issuer the certificate signs itself, and issuerKey must then be the same key pair as
// key. An empty pointer comes back when an extension or the signature fails.
CertPtr NewCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, bool isCa,
                       int validDays)
{
    CertPtr cert(X509_new(), &X509_free);
    unsigned char serial[8];
    RAND_bytes(serial, sizeof(serial));
    // Clearing the top bit keeps the serial a positive number that fits in eight DER bytes: a
    // first byte of 0xFF becomes 0x7F.
    serial[0] &= 0x7F;
    BIGNUM* number = BN_bin2bn(serial, sizeof(serial), nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
    BN_free(number);
    // Versions count from zero, so 2 means X.509 v3, which the extensions below require.
    X509_set_version(cert.get(), 2);
    // Starting an hour back lets a peer whose clock is slightly behind accept the certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), static_cast<long>(validDays) * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Loopback Test"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName),
                               -1, -1, 0);
    X509* signer = issuer != nullptr ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    bool ok = true;
    if (isCa)
    {
        ok = AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE") &&
             AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign") &&
             AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    }
    else
    {
        ok = AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE") &&
             AddExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment") &&
             AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth") &&
             AddExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") &&
             AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    }
    // Must come after the subject key identifier: a self-signed authority is its own issuer, and
    // the key id is copied from that extension.
    ok = ok && AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    if (!ok || X509_sign(cert.get(), issuerKey, EVP_sha256()) == 0)
        return CertPtr(nullptr, &X509_free);
    return cert;
}

// Writes the certificate when cert is given, else the key, unencrypted.
bool WritePem(const std::string& path, X509* cert, EVP_PKEY* key)
{
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr)
        return false;
    bool ok = cert != nullptr ? PEM_write_X509(file, cert) == 1
                              : PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    // fclose stands first so that the file is closed even after a failed write; its result also
    // catches errors that show only when buffered data is flushed.
    return std::fclose(file) == 0 && ok;
}
} // namespace testcerts_detail

TestCertificates MakeTestCertificates(const std::string& folder, int validDays)
{
    using namespace testcerts_detail;
    TestCertificates result;
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ignored);
    KeyPtr caKey = NewKey();
    KeyPtr serverKey = NewKey();
    if (!caKey || !serverKey)
    {
        result.error = "key generation failed";
        return result;
    }
    CertPtr ca =
        NewCertificate(caKey.get(), "Loopback Test Authority", nullptr, caKey.get(), true, validDays);
    if (!ca)
    {
        result.error = "authority certificate failed";
        return result;
    }
    CertPtr server = NewCertificate(serverKey.get(), "localhost", ca.get(), caKey.get(), false, validDays);
    if (!server)
    {
        result.error = "server certificate failed";
        return result;
    }
    result.caCertFile = folder + "/ca.pem";
    result.serverCertFile = folder + "/server.pem";
    result.serverKeyFile = folder + "/server.key";
    if (!WritePem(result.caCertFile, ca.get(), nullptr) ||
        !WritePem(result.serverCertFile, server.get(), nullptr) ||
        !WritePem(result.serverKeyFile, nullptr, serverKey.get()))
    {
        result.error = "writing the files failed";
        return result;
    }
    result.ok = true;
    return result;
}

namespace testcerts_detail
{
// A certificate that can be read and stays valid for at least another day.
bool StillValid(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr)
        return false;
    CertPtr cert(PEM_read_X509(file, nullptr, nullptr, nullptr), &X509_free);
    std::fclose(file);
    if (!cert)
        return false;
    const time_t tomorrow = std::time(nullptr) + 24 * 3600;
    time_t when = tomorrow;
    // Positive only when the expiry lies after tomorrow. A time that cannot be parsed gives 0 and
    // so counts as no longer valid.
    return X509_cmp_time(X509_get0_notAfter(cert.get()), &when) > 0;
}

// Empty until UseTestCertificates fills it. There is no lock, so the choice belongs before threads
// start asking for certificates.
std::optional<TestCertificates>& Chosen()
{
    static std::optional<TestCertificates> chosen;
    return chosen;
}
} // namespace testcerts_detail

TestCertificates LoadOrMakeTestCertificates(const std::string& folder, int validDays)
{
    using namespace testcerts_detail;
    TestCertificates kept;
    kept.caCertFile = folder + "/ca.pem";
    kept.serverCertFile = folder + "/server.pem";
    kept.serverKeyFile = folder + "/server.key";
    if (StillValid(kept.caCertFile) && StillValid(kept.serverCertFile) &&
        std::filesystem::is_regular_file(kept.serverKeyFile))
    {
        kept.ok = true;
        return kept;
    }
    return MakeTestCertificates(folder, validDays);
}

void UseTestCertificates(const TestCertificates& certificates)
{
    testcerts_detail::Chosen() = certificates;
}

const TestCertificates& SharedTestCertificates()
{
    if (const std::optional<TestCertificates>& chosen = testcerts_detail::Chosen(); chosen.has_value())
        return *chosen;
    // Static so that the exit handler, a lambda without captures, can reach them. folder is
    // constructed before the handler is registered and is therefore destroyed only after it has
    // run.
    static std::string folder;
    static pid_t owner = 0;
    static const TestCertificates certificates = []
    {
        const char* temp = std::getenv("TMPDIR");
        std::string base = temp != nullptr && *temp != '\0' ? temp : "/tmp";
        owner = getpid();
        // The process id keeps parallel test processes apart, as in /tmp/kv-test-ca-1234.
        folder = base + "/kv-test-ca-" + std::to_string(owner);
        // A forked child that exits (a death test) runs this too: the folder
        // is still its parent's.
        std::atexit(
            []
            {
                if (getpid() != owner)
                    return;
                std::error_code ignored;
                std::filesystem::remove_all(folder, ignored);
            });
        return MakeTestCertificates(folder);
    }();
    return certificates;
}
