/*
 * Starts an HTTPS server on the loopback address inside the test process and checks which
 * certificates the HTTP client accepts and what it reports when it refuses one. The certificate is
 * generated at run time and written as PEM files, which the server loads and whose certificate
 * path also serves as the client's CA bundle. The files must therefore exist before the server is
 * built, and the server must be listening before a request goes out. The cases share one server,
 * but each gets a new client with its own settings.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/http.h"
#include "runtime/net/http_test_util.h"

namespace Engine::Http {
namespace {

// A self-signed certificate for IP 127.0.0.1 only (no DNS names), written as PEM files.
class TestCertificate {
public:
    TestCertificate() {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/trundlo-tls-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
        certPath_ = (dir_ / "cert.pem").string();
        keyPath_ = (dir_ / "key.pem").string();

        // Owning pointers release the key and certificate when a later step throws.
        // X509_set_pubkey takes its own reference, so the key is still freed here.
        std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
        std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
        if (!key || !cert) throw std::runtime_error("OpenSSL allocation failed");
        // The version field counts from zero: 2 means X.509 v3, the version that allows the
        // extensions added below.
        X509_set_version(cert.get(), 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
        // Valid from one hour ago until 24 hours ahead, so a clock that is set back slightly does
        // not make the certificate "not yet valid".
        X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
        X509_set_pubkey(cert.get(), key.get());
        X509_NAME* name = X509_get_subject_name(cert.get());
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("loopback test"), -1, -1, 0);
        // Issuer and subject are the same name, which lets the certificate act as its own trust
        // anchor when it is given as the CA bundle.
        X509_set_issuer_name(cert.get(), name);
        AddExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1");
        AddExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
        // Signing comes last because the signature covers the fields and extensions set above; a
        // change after it would invalidate the certificate. A return value of 0 means failure.
        if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) throw std::runtime_error("signing failed");

        std::FILE* certFile = std::fopen(certPath_.c_str(), "w");
        std::FILE* keyFile = std::fopen(keyPath_.c_str(), "w");
        // The && chain stops at the first failure, so neither PEM writer is handed a null file.
        // The result is kept in a variable so that both files are closed before the throw.
        const bool written =
            certFile && keyFile && PEM_write_X509(certFile, cert.get()) == 1 &&
            PEM_write_PrivateKey(keyFile, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
        if (certFile) std::fclose(certFile);
        if (keyFile) std::fclose(keyFile);
        if (!written) throw std::runtime_error("writing PEM files failed");
    }
    ~TestCertificate() {
        // The error_code overload reports failure without throwing, which matters in a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    const std::string& CertPath() const { return certPath_; }
    const std::string& KeyPath() const { return keyPath_; }

private:
    static void AddExtension(X509* cert, int nid, const char* value) {
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        // The certificate is passed as both issuer and subject because it signs itself.
        X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        if (!extension) throw std::runtime_error("bad certificate extension");
        X509_add_ext(cert, extension, -1);
        // X509_add_ext stores a copy, so this one still has to be freed. The -1 above appends it
        // at the end.
        X509_EXTENSION_free(extension);
    }

    std::filesystem::path dir_;
    std::string certPath_;
    std::string keyPath_;
};

class TlsServer {
public:
    explicit TlsServer(const TestCertificate& certificate)
        : server_(certificate.CertPath().c_str(), certificate.KeyPath().c_str()) {
        if (!server_.is_valid()) throw std::runtime_error("TLS server rejected the certificate");
        // A short keep-alive keeps an idle client connection from delaying shutdown for long.
        server_.set_keep_alive_timeout(1);
        server_.Get("/secure", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(R"({"secure":true})", "application/json");
        });
        // Binding happens on the calling thread, so the port is known before the constructor
        // returns; only the accept loop runs on the other thread.
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("TLS server cannot bind");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Polls up to 5000 times with 1 ms sleeps, roughly five seconds at least, so that the
        // caller does not race the thread's start.
        for (int i = 0; i < 5000 && !server_.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~TlsServer() {
        // stop() must precede join(): the thread sits in listen_after_bind until the server is
        // stopped, so joining first would wait forever.
        server_.stop();
        thread_.join();
    }
    int Port() const { return port_; }

private:
    httplib::SSLServer server_;
    int port_ = -1;
    std::thread thread_;
};

TEST(HttpClientTls, VerifiesTheServerCertificate) {
    TestCertificate certificate;
    TlsServer server(certificate);
    const std::string byAddress = "https://127.0.0.1:" + std::to_string(server.Port()) + "/secure";
    // Same server and port as byAddress, but the certificate lists only the IP address, so the
    // host name check fails even with the right bundle.
    const std::string byName = "https://localhost:" + std::to_string(server.Port()) + "/secure";
    struct Case {
        const char* name;
        std::string caBundle;
        std::string url;
        std::string errorPrefix;  // empty: must succeed
    };
    const Case cases[] = {
        {"trusted bundle", certificate.CertPath(), byAddress, ""},
        {"system trust store", "", byAddress, "server certificate not accepted"},
        {"name not in the certificate", certificate.CertPath(), byName, "server certificate not accepted"},
        {"missing bundle file", "/nonexistent/bundle.pem", byAddress, "CA bundle unusable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        settings.connectTimeoutSeconds = 2;
        settings.requestTimeoutSeconds = 10;
        settings.caBundle = c.caBundle;
        Client client(settings);
        Request request;
        request.url = c.url;
        auto exchange = client.Send(request);
        // The exchange must be complete before its error, status and body are compared; a timeout
        // ends the whole test here.
        ASSERT_TRUE(HttpTest::Finish(client, exchange));
        if (c.errorPrefix.empty()) {
            EXPECT_EQ(exchange->Error(), "");
            EXPECT_EQ(exchange->Status(), 200);
            EXPECT_EQ(exchange->Body(), R"({"secure":true})");
        } else {
            // rfind with position 0 can match only at the start, so this is a "starts with" check.
            // The full message goes to the failure output.
            EXPECT_EQ(exchange->Error().rfind(c.errorPrefix, 0), 0u) << exchange->Error();
            EXPECT_NE(exchange->Error().find(c.url), std::string::npos) << exchange->Error();
            // Refusal happens before any HTTP reply, so no status code was received.
            EXPECT_EQ(exchange->Status(), 0);
        }
    }
}

}  // namespace
}  // namespace Engine::Http
