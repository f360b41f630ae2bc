#include "support/TestCertificates.h"

#include <QFile>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace vornic::test {
namespace {

// Deleters that let unique_ptr release OpenSSL objects with their own free functions.
struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateDeleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct FileDeleter {
    void operator()(BIO* file) const { BIO_free_all(file); }
};
struct ExtensionDeleter {
    void operator()(X509_EXTENSION* extension) const { X509_EXTENSION_free(extension); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Certificate = std::unique_ptr<X509, CertificateDeleter>;

// Throws runtime_error naming the failed step, for example "cannot sign a certificate".
void require(bool done, const char* what) {
    if (!done)
        throw std::runtime_error(std::string("test certificates: cannot ") + what);
}

Key newKey() {
    Key key(EVP_EC_gen("P-256"));
    require(key != nullptr, "make a key");
    return key;
}

// The context holds both issuer and subject, so "hash" and "keyid:always" can be worked out. The
// -1 appends the extension after the others.
void addExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    const std::unique_ptr<X509_EXTENSION, ExtensionDeleter> extension(
        X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    require(extension && X509_add_ext(certificate, extension.get(), -1) == 1, "add an extension");
}

// A certificate of subject for key, valid from `from` to `to` seconds around now, signed by issuerKey (itself
// when issuer is null).
Certificate newCertificate(const char* subject, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey, long serial,
                           long from, long to, bool authority) {
    Certificate certificate(X509_new());
    require(certificate != nullptr, "make a certificate");
    X509* made = certificate.get();
    // Version value 2 is X.509 v3, which extensions need.
    require(X509_set_version(made, 2) == 1 && ASN1_INTEGER_set(X509_get_serialNumber(made), serial) == 1,
            "number a certificate");
    // Both bounds are now plus the given seconds, so negative offsets lie in the past.
    require(X509_gmtime_adj(X509_getm_notBefore(made), from) && X509_gmtime_adj(X509_getm_notAfter(made), to),
            "date a certificate");
    require(X509_set_pubkey(made, key) == 1, "give a certificate its key");
    X509_NAME* name = X509_get_subject_name(made);
    require(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(subject), -1,
                                       -1, 0) == 1,
            "name a certificate");
    require(X509_set_issuer_name(made, issuer ? X509_get_subject_name(issuer) : name) == 1, "name an issuer");
    X509* signer = issuer ? issuer : made;
    // The subject key identifier comes first, because a self-signed certificate's authority key
    // identifier is read from that same certificate.
    addExtension(made, signer, NID_subject_key_identifier, "hash");
    addExtension(made, signer, NID_authority_key_identifier, "keyid:always");
    if (authority) {
        addExtension(made, signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(made, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(made, signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(made, signer, NID_key_usage, "critical,digitalSignature");
        addExtension(made, signer, NID_ext_key_usage, "serverAuth");
        addExtension(made, signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    }
    // Signing comes last, because any later change would break the signature.
    require(X509_sign(made, issuerKey, EVP_sha256()) > 0, "sign a certificate");
    return certificate;
}

std::unique_ptr<BIO, FileDeleter> newFile(const QString& path) {
    // "w" truncates an existing file. The caller's temporary BIO is freed at the end of its
    // statement, which closes the file.
    std::unique_ptr<BIO, FileDeleter> file(BIO_new_file(QFile::encodeName(path).constData(), "w"));
    require(file != nullptr, "write a file");
    return file;
}

} // namespace

TestCertificates makeTestCertificates(const QString& folder, const QString& prefix, CertificateTime time) {
    constexpr long kDay = 24 * 60 * 60;
    const Key authorityKey = newKey();
    const Certificate authority = newCertificate("Vornic test authority", authorityKey.get(), nullptr,
                                                 authorityKey.get(), 1, -kDay, 365 * kDay, true);
    const Key serverKey = newKey();
    const bool expired = time == CertificateTime::Expired;
    // The server is valid from a day ago for 30 days, or expired from three days ago to one day
    // ago. The authority stays valid for a year.
    const Certificate server = newCertificate("127.0.0.1", serverKey.get(), authority.get(), authorityKey.get(), 2,
                                              expired ? -3 * kDay : -kDay, expired ? -kDay : 30 * kDay, false);

    TestCertificates files{folder + u'/' + prefix + QStringLiteral("-authority.pem"),
                           folder + u'/' + prefix + QStringLiteral("-server.pem"),
                           folder + u'/' + prefix + QStringLiteral("-server.key")};
    require(PEM_write_bio_X509(newFile(files.authorityFile).get(), authority.get()) == 1, "write the authority");
    require(PEM_write_bio_X509(newFile(files.certificateFile).get(), server.get()) == 1, "write the certificate");
    // The private key is written unencrypted, because no cipher is given.
    require(PEM_write_bio_PrivateKey(newFile(files.keyFile).get(), serverKey.get(), nullptr, nullptr, 0, nullptr,
                                     nullptr) == 1,
            "write the key");
    return files;
}

} // namespace vornic::test
