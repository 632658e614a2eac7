#include "net/tls/tls_context.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <strings.h>

#include <algorithm>
#include <vector>

#include "foundation/files/directory.h"
#include "foundation/log/log.h"
#include "net/socket/net_address.h"
#include "net/tls/ssl_socket.h"

namespace {

// The folders of trusted authorities, one for each side of a connection.
enum class TrustFolder : uint8_t { Client = 0, Server = 1 };

const char* TrustFolderPath(TrustFolder kind) {
    switch (kind) {
        case TrustFolder::Client:
            return "files\\ssl\\client\\ca\\";
        case TrustFolder::Server:
            return "files\\ssl\\server\\ca\\";
    }
    return nullptr;
}

void LoadTrustFolder(SSL_CTX* context, TrustFolder kind) {
    const char* folder = TrustFolderPath(kind);
    if (!folder) {
        Log(LogCategory::Net, 1, "SSL ERROR: invalid type ID");
        return;
    }
    X509_STORE* store = SSL_CTX_get_cert_store(context);
    for (const String& path : ListDirectory(String::Format("%s*", folder).Data(), kListFiles)) {
        std::optional<String> text = String::LoadFile(path.Data());
        X509* certificate = text ? ParseCertificate(text->View()) : nullptr;
        if (!certificate) {
            Log(LogCategory::Net, 1, "SSL ERROR: failed to load CA '%s'", path.Data());
            continue;
        }
        X509_STORE_add_cert(store, certificate);
        ERR_clear_error();
        char subject[512];
        X509_NAME_oneline(X509_get_subject_name(certificate), subject, sizeof subject);
        Log(LogCategory::Net, 2, "SSL: successfully loaded CA '%s'", path.Data());
        Log(LogCategory::Net, 3, "SSL: subject name '%s'", subject);
        X509_free(certificate);
    }
}

SSL_CTX* MakeContext(const SSL_METHOD* method) {
    // The library writes to the socket itself: a peer that has gone must be an error, not a signal.
    IgnoreBrokenPipeSignal();
    SSL_CTX* context = SSL_CTX_new(method);
    SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
    return context;
}

// Serial numbers of the certificate files of the server folder, read once.
const std::vector<String>& PinnedSerials() {
    static std::vector<String> serials = [] {
        std::vector<String> found;
        for (const String& path : ListDirectory("files\\ssl\\server\\*", kListFiles)) {
            std::optional<String> text = String::LoadFile(path.Data());
            if (X509* certificate = text ? ParseCertificate(text->View()) : nullptr) {
                found.push_back(CertificateTree(certificate).GetText("serialNumber", ""));
                X509_free(certificate);
            }
        }
        std::sort(found.begin(), found.end(),
                  [](const String& a, const String& b) { return strcasecmp(a.Data(), b.Data()) < 0; });
        return found;
    }();
    return serials;
}

}  // namespace

ssl_ctx_st* ClientTlsContext() {
    static SSL_CTX* context = [] {
        SSL_CTX* made = MakeContext(TLS_client_method());
        SSL_CTX_set_session_cache_mode(made, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
        SSL_CTX_sess_set_new_cb(made, KeepClientSession);
        LoadTrustFolder(made, TrustFolder::Client);
        return made;
    }();
    return context;
}

ssl_ctx_st* ServerTlsContext() {
    static SSL_CTX* context = [] {
        SSL_CTX* made = MakeContext(TLS_server_method());
        static const unsigned char session_context[4] = {'O', 'R', 'V', 'O'};
        SSL_CTX_set_session_id_context(made, session_context, sizeof session_context);
        LoadTrustFolder(made, TrustFolder::Server);
        return made;
    }();
    return context;
}

int VerifyClientCertificate(int preverified, x509_store_ctx_st* store) {
    X509* certificate = X509_STORE_CTX_get_current_cert(store);
    int depth = X509_STORE_CTX_get_error_depth(store);
    char subject[512] = {};
    if (certificate) X509_NAME_oneline(X509_get_subject_name(certificate), subject, sizeof subject);
    if (!preverified) {
        int error = X509_STORE_CTX_get_error(store);
        Log(LogCategory::Net, 1, "SSL Server client verify error: num=%d: %s: depth=%d: %s", error,
            X509_verify_cert_error_string(error), depth, subject);
        if (error == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT && certificate) {
            char issuer[512] = {};
            X509_NAME_oneline(X509_get_issuer_name(certificate), issuer, sizeof issuer);
            Log(LogCategory::Net, 2, "Issuer = %s\n", issuer);
        }
        return 0;
    }
    // The authorities above the client's own certificate are checked by the chain alone.
    if (depth > 0 || !certificate) return 1;
    String serial = CertificateTree(certificate).GetText("serialNumber", "");
    const std::vector<String>& serials = PinnedSerials();
    return std::binary_search(
               serials.begin(), serials.end(), serial,
               [](const String& a, const String& b) { return strcasecmp(a.Data(), b.Data()) < 0; })
               ? 1
               : 0;
}
