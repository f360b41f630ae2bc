#pragma once

#include <QString>

namespace vornic::test {

// A certificate authority of the tests' own and a server certificate it issued for 127.0.0.1 and "localhost", as
// PEM files in a folder: what an office with an authority of its own hands its readings server and its clients.
struct TestCertificates {
    QString authorityFile;   // the authority's certificate, for "[Edit_link] ca_file"
    QString certificateFile; // the server's certificate
    QString keyFile;         // the server's private key
};

enum class CertificateTime { Current, Expired };

// Makes a fresh authority and server certificate under folder (which must exist), the files named after prefix.
// Throws std::runtime_error when the library cannot make or write them.
TestCertificates makeTestCertificates(const QString& folder, const QString& prefix,
                                      CertificateTime time = CertificateTime::Current);

} // namespace vornic::test
