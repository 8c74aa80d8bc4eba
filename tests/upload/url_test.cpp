#include "core/AutomationError.h"
#include "platform/ProxyRoute.h"
#include "platform/TcpClient.h"
#include "upload/UploadMachinery.h"

#include <gtest/gtest.h>

using namespace tx;

namespace {

struct Machine {
    UploadMachinery m{nullptr, nullptr, UploadMachinery::Profile{QStringLiteral("/upload.asp"), true, false, {}}};
};

} // namespace

TEST(ParseUploadUrl, SplitsHostPortAndPath)
{
    struct Case {
        const char *url, *host, *port, *path;
    } cases[] = {
        {"HTTP://Host:8080/a/b.asp?x=1", "Host", "8080", "/a/b.asp?x=1"},
        {"http://cms.example", "cms.example", "80", "/"},
        {"http://h:0/u.asp", "h", "80", "/u.asp"},
        {"http://h: 81/u", "h", "81", "/u"},
        {"http://h:80.5/", "h", "80", "/"}, // converted as a 32-bit number, halves to even
        {"http://h/a b/c d.asp?x=1 2", "h", "80", "/a%20b/c%20d.asp?x=1%202"}, // never splits the request line
        {"HTTPS://Host/a.asp", "Host", "443", "/a.asp"},
        {"https://h:8443", "h", "8443", "/"},
        {"https://h:0/u", "h", "443", "/u"},
    };
    for (const Case &c : cases) {
        Machine t;
        t.m.ParseUploadUrl(QString::fromUtf8(c.url));
        EXPECT_EQ(t.m.strHost, QString::fromUtf8(c.host)) << c.url;
        EXPECT_EQ(t.m.strPort, QString::fromUtf8(c.port)) << c.url;
        EXPECT_EQ(t.m.strUploadPath, QString::fromUtf8(c.path)) << c.url;
        EXPECT_EQ(t.m.Winsock1->RemoteHost, QString::fromUtf8(c.host));
        EXPECT_EQ(t.m.Winsock1->RemotePort, QString::fromUtf8(c.port).toInt());
        EXPECT_EQ(t.m.Winsock1->Secure, QByteArray(c.url).toLower().startsWith("https:"));
    }
}

TEST(ParseUploadUrl, RefusesOtherSchemesAndBadPortsChangingNothing)
{
    const struct {
        const char *url;
        int32_t number;
    } cases[] = {
        {"ftp://h/u", kErrBadUrl}, {"http:/h", kErrBadUrl}, {"https:/h", kErrBadUrl}, {"httpx://h/u", kErrBadUrl},
        {"https://h/u\r\nX: 1", kErrBadUrl},
        {"http://h:abc/u", ErrTypeMismatch}, {"http://h:/u", ErrTypeMismatch},
        {"http://h:99999999999/u", ErrOverflow}, {"http://h:70000/u", ErrInvalidCall},
        // Anything that could end a line of the request head, or split its host.
        {"http://h/u.asp\r\nX-Injected: 1", kErrBadUrl}, {"http://h\n/u", kErrBadUrl},
        {"http://h/u\tv", kErrBadUrl}, {"http://h/u\x7f", kErrBadUrl}, {"http://a b/u", kErrBadUrl},
        {"http://a b:81/u", kErrBadUrl}, {"http://h/u\x01", kErrBadUrl},
    };
    for (const auto &c : cases) {
        Machine t;
        try {
            t.m.ParseUploadUrl(QString::fromUtf8(c.url));
            ADD_FAILURE() << c.url << " accepted";
        } catch (const AutomationError &e) {
            EXPECT_EQ(e.number, c.number) << c.url;
            if (c.number == kErrBadUrl) {
                EXPECT_EQ(e.source, QStringLiteral("Error"));
                EXPECT_EQ(e.description, QStringLiteral("错误的URL"));
            }
        }
        EXPECT_EQ(t.m.strHost, QStringLiteral("127.0.0.1"));
        EXPECT_EQ(t.m.strPort, QStringLiteral("80"));
        EXPECT_EQ(t.m.strUploadPath, QStringLiteral("/upload.asp"));
    }
    Machine t;
    EXPECT_THROW(t.m.ParseUploadUrl(QStringLiteral("http://h/u") + QChar(0) + QStringLiteral("x")), AutomationError);
}

TEST(BuildRequestHead, IsByteExact)
{
    Machine t;
    t.m.ParseUploadUrl(QStringLiteral("http://Host:8080/a/b.asp?x=1"));
    const QByteArray head = t.m.BuildRequestHead(2000, QByteArray(27, '-') + "7d1c934a05c4");
    EXPECT_EQ(head,
              "POST /a/b.asp?x=1 HTTP/1.1\r\n"
              "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/msword, "
              "application/vnd.ms-excel, */*\r\n"
              "Accept-Language: zh-cn\r\n"
              "Content-Type: multipart/form-data; boundary=---------------------------7d1c934a05c4\r\n"
              "User-Agent: Mozilla/4.0 (compatible; MSIE 5.01; Windows NT 5.0)\r\n"
              "Host: Host:8080\r\n"
              "Content-Length: 2000\r\n"
              "Connection: Keep-Alive\r\n\r\n");
}

TEST(Progress, RoundsHalfToEven)
{
    EXPECT_EQ(UploadMachinery::roundHalfEven(2.5), 2);
    EXPECT_EQ(UploadMachinery::roundHalfEven(3.5), 4);
    EXPECT_EQ(UploadMachinery::roundHalfEven(49.4), 49);
}

TEST(NoProxy, MatchesHostsSuffixesAddressesRangesAndPorts)
{
    const struct {
        const char *list, *host;
        int port;
        bool bypass;
    } cases[] = {
        {"example.com", "example.com", 443, true},      {"example.com", "cms.example.com", 443, true},
        {".example.com", "cms.example.com", 443, true}, {".example.com", "example.com", 443, true},
        {"example.com", "badexample.com", 443, false},  {"*", "anything", 80, true},
        {"a.b, cms.test:8443", "cms.test", 8443, true}, {"cms.test:8443", "cms.test", 443, false},
        {"10.0.0.0/8", "10.1.2.3", 80, true},           {"10.0.0.0/8", "11.1.2.3", 80, false},
        {"192.168.1.5", "192.168.1.5", 80, true},       {"fd00::/8", "fd12::1", 80, true},
        {"[fd12::1]:81", "[fd12::1]", 81, true},        {"Example.COM", "EXAMPLE.com", 80, true},
        {"", "example.com", 80, false},                 {"10.0.0.0/8", "ten.example", 80, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(noProxyMatches(QString::fromLatin1(c.list), QString::fromLatin1(c.host), c.port), c.bypass)
            << c.list << " / " << c.host << ":" << c.port;
    const ProxyServer p = parseProxyUrl(QStringLiteral("http://us%40er:p%3Ass@proxy.lan:3128"));
    EXPECT_EQ(p.shown(), QStringLiteral("http://proxy.lan:3128"));
    EXPECT_EQ(p.authorization(), "Basic " + QByteArray("us@er:p:ss").toBase64());
    EXPECT_EQ(parseProxyUrl(QStringLiteral("proxy.lan")).port, 1080);
    EXPECT_FALSE(parseProxyUrl(QStringLiteral("ftp://proxy.lan:21")).unusable.isEmpty());
}
