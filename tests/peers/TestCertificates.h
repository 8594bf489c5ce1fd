#pragma once
// A certificate authority made afresh for a test run, and a server certificate
// for 127.0.0.1 and localhost signed by it, written as PEM files.

#include <string>

struct TestCertificates
{
    bool ok = false;
    std::string error;
    std::string caCertFile;     // trust this to talk to the server
    std::string serverCertFile; // the server's certificate
    std::string serverKeyFile;  // and its private key
};

// Writes ca.pem, server.pem and server.key into `folder` (created when missing),
// valid for `validDays`.
TestCertificates MakeTestCertificates(const std::string& folder, int validDays = 7);

// The set an earlier run left in `folder` while it stays valid for another day,
// else a new one made there: a launcher keeps its authority between runs.
TestCertificates LoadOrMakeTestCertificates(const std::string& folder, int validDays);

// One set per test process, in a folder under the temporary folder, unless
// UseTestCertificates chose another before the first fake was made.
const TestCertificates& SharedTestCertificates();
void UseTestCertificates(const TestCertificates& certificates);
