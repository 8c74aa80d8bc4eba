// The Word, PowerPoint and Excel conversions over the fake office: the calls and
// their order, the content and title posted, the pictures uploaded, the work
// folder left empty.
#include "ImportFixture.h"
#include "officeimport/ExcelConversion.h"
#include "util/PageSeparator.h"
#include "officeimport/PowerPointConversion.h"
#include "officeimport/WordConversion.h"
#include "core/AutomationError.h"
#include "core/CodePage.h"
#include "core/PathGrants.h"
#include "office/FakeOffice.h"

#include <QLineEdit>
#include <QtTest>
#include <sys/stat.h>

using namespace tx;
using namespace tx::test;
using office::FakeApp;
using office::FakeOffice;
using office::FakePage;

namespace {

FakeOffice &fake()
{
    return FakeOffice::instance();
}

const QByteArray kPng = "\x89PNG\r\n\x1A\n picture bytes";

// The calls as strings, with the generated work file written "<tmp>" and the
// selection objects unnumbered; fetching a window's selection is left out.
QStringList calls(const ImportFixture &f)
{
    QStringList out;
    for (office::FakeCall c : fake().calls()) {
        if (c.name == u"Windows.Selection")
            continue;
        if (c.object.startsWith(u"Selection"))
            c.object = QStringLiteral("Selection");
        for (QVariant &a : c.args)
            if (a.typeId() == QMetaType::QString && a.toString().startsWith(f.workFolder()))
                a = QStringLiteral("<tmp>");
        out << c.toString();
    }
    return out;
}

office::FakeWordDocument threePages()
{
    office::FakeWordDocument doc;
    doc.pages << FakePage{QStringLiteral("<p>Page one</p><p></p>"), {}}
              << FakePage{QStringLiteral("<p>Two<img src=\"{files}/image001.png\"><span>&nbsp;</span></p>"),
                          {{QStringLiteral("image001.png"), kPng}}}
              << FakePage{QStringLiteral("<p>Three</p>"), {}};
    return doc;
}

} // namespace

class ConversionTest : public QObject {
    Q_OBJECT
private slots:
    void wordTitles_data();
    void wordTitles();
    void wordEmptyPieces_data();
    void wordEmptyPieces();
    void wordPaged();
    void wordWhole();
    void temporaryFolderHoldingDotTmp();
    void wordUsesRunningInstance();
    void wordHasNoPageLimit();
    void officeMissingFailsAtOnce();
    void badColumnIdFailsFirst();
    void powerPoint_data();
    void powerPoint();
    void excelSheets_data();
    void excelSheets();
    void excelBorders_data();
    void excelBorders();
    void excelSheetNames();
    void importInsideConversionIsRefused();
    void failedPictureUploadPostsNothing_data();
    void failedPictureUploadPostsNothing();
    void officeFailuresNameTheUsersFile_data();
    void officeFailuresNameTheUsersFile();
    void picturePaths_data();
    void picturePaths();
    void documentWithoutPagesTakesItsOwnTitle();
};

void ConversionTest::wordTitles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("dots in folder and name") << "D:\\docs.2009\\Annual report.final.doc" << "Annual report";
    QTest::newRow("unix path") << "/home/u/报告.docx" << "报告";
    QTest::newRow("no dot") << "/home/u/README" << "README";
}

void ConversionTest::wordTitles()
{
    QFETCH(QString, path);
    QTEST(WordConversion::titleOf(path), "title");
}

void ConversionTest::wordEmptyPieces_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("result");
    QTest::newRow("all three") << "a<p></p>b<span>&nbsp;</span>c<span> </span>d" << "abcd";
    QTest::newRow("case matters") << "<P></P><SPAN> </SPAN>" << "<P></P><SPAN> </SPAN>";
    // One pass each, in order: a <p></p> formed by a later removal stays.
    QTest::newRow("earlier removal joins") << "<p><span> </span></p>" << "";
    QTest::newRow("later removal joins") << "<span> <p></p></span>" << "<span> </span>";
    QTest::newRow("later removal joins nbsp") << "<span><p></p>&nbsp;</span>" << "<span>&nbsp;</span>";
}

void ConversionTest::wordEmptyPieces()
{
    QFETCH(QString, body);
    QTEST(WordConversion::dropEmptyPieces(body), "result");
}

void ConversionTest::wordPaged()
{
    ImportFixture f;
    const QString path = QStringLiteral("/docs/Annual report.final.doc");
    fake().addWordDocument(path, threePages());
    QCOMPARE(f.control->ImportDocFile(path, QStringLiteral("7"), QStringLiteral("editor")), 1);

    QStringList expected{"Word.Create()", "Word.DisplayAlerts(0)", "Word.Documents.Open(" + path + ")",
                         "Word.ActiveWindow.View.Type(3)", "Document 1.Repaginate()",
                         "Document 1.BuiltInDocumentProperties(14)"};
    for (int i = 3, page = 2; i >= 1; --i, ++page) {
        const QString pd = QStringLiteral("Document %1").arg(page);
        expected << "Word.Documents.Add()" << "Selection.GoTo(1, missing, 1, missing)" << "Selection.EndKey(6, 1)"
                 << QStringLiteral("Selection.GoTo(1, missing, %1, missing)").arg(i) << "Selection.EndKey(6, 1)"
                 << "Selection.Copy()" << "Selection.Paste()" << "Selection.Delete(missing, missing)"
                 << pd + ".SaveAs(<tmp>, 8)" << pd + ".Close(missing, missing, missing)";
    }
    expected << "Document 1.Close(false, missing, false)";
    QCOMPARE(calls(f), expected);

    const QList<ReceivedRequest> pictures = f.pictureUploads();
    QCOMPARE(pictures.size(), 1);
    QCOMPARE(pictures[0].field("image001.png"), kPng);
    QCOMPARE(pictures[0].field("curPath"), QByteArray("/news/"));
    QCOMPARE(pictures[0].field("contentid"), QByteArray("-1"));

    const PostedArticle a = f.articles().value(0);
    QCOMPARE(a.title, QStringLiteral("Annual report"));
    QCOMPARE(a.columnid, QStringLiteral("7"));
    QCOMPARE(a.author, QStringLiteral("editor"));
    // Cut from the last page to the first, posted in page order.
    QCOMPARE(a.content, QStringLiteral("<p>Page one</p>") + PAGE_SEPARATOR
                            + QStringLiteral("<p>Two<img src=\"/pics/0.jpg\"></p>") + PAGE_SEPARATOR
                            + QStringLiteral("<p>Three</p>") + PAGE_SEPARATOR);
    QCOMPARE(f.workFolderEntries(), QStringList());
    QVERIFY(fake().running(FakeApp::Word)); // left running for the next import
}

void ConversionTest::wordWhole()
{
    ImportFixture f;
    const QString path = QStringLiteral("/docs/report.docx");
    fake().addWordDocument(path, threePages());
    QCOMPARE(f.control->ImportDocFileOnePage(path, QStringLiteral("7"), QStringLiteral("editor")), 1);
    QCOMPARE(calls(f), (QStringList{"Word.Create()", "Word.DisplayAlerts(0)", "Word.Documents.Open(" + path + ")",
                                    "Document 1.SaveAs(<tmp>, 8)", "Document 1.Close(false, missing, false)"}));
    const PostedArticle a = f.articles().value(0);
    QCOMPARE(a.title, QStringLiteral("report"));
    QCOMPARE(a.content, QStringLiteral("<p>Page one</p><p>Two<img src=\"/pics/0.jpg\"></p><p>Three</p>")
                            + PAGE_SEPARATOR);
    QCOMPARE(f.workFolderEntries(), QStringList());
    // The user's documents pass through it: nobody else may look.
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(f.workFolder()).constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0700));
}

// Only the work file's own ".tmp" ending names its folders: a temporary folder
// called "x.tmp" must not send pictures or sheet files anywhere else. (The
// server numbers every request, the article posts included.)
void ConversionTest::temporaryFolderHoldingDotTmp()
{
    ImportFixture f;
    const QString temp = f.tempPath() + QStringLiteral("/x.tmp");
    QVERIFY(QDir().mkpath(temp));
    qputenv("TEMP", QFile::encodeName(temp));
    const QString doc = QStringLiteral("/docs/report.docx");
    fake().addWordDocument(doc, threePages());
    QCOMPARE(f.control->ImportDocFileOnePage(doc, QStringLiteral("7"), QStringLiteral("editor")), 1);
    QCOMPARE(f.articles().value(0).content,
             QStringLiteral("<p>Page one</p><p>Two<img src=\"/pics/0.jpg\"></p><p>Three</p>") + PAGE_SEPARATOR);
    const QString book = QStringLiteral("/docs/book.xlsx");
    office::FakeWorkbook wb;
    for (const QString &name : {QStringLiteral("Sales"), QStringLiteral("Costs")})
        wb.sheets << office::FakeSheet{name, FakePage{QStringLiteral("<p>%1<img src=\"{files}/p.png\"></p>").arg(name),
                                                      {{QStringLiteral("p.png"), kPng}}}};
    fake().addWorkbook(book, wb);
    QCOMPARE(f.control->ImportXlsFile(book, QStringLiteral("7"), QStringLiteral("editor")), 1);
    QCOMPARE(f.articles().value(1).content,
             QStringLiteral("<p>Sales<img src=\"/pics/2.jpg\"></p>") + PAGE_SEPARATOR
                 + QStringLiteral("<p>Costs<img src=\"/pics/3.jpg\"></p>") + PAGE_SEPARATOR);
    QVERIFY(!QFileInfo::exists(f.tempPath() + QStringLiteral("/x.files")));
    QCOMPARE(QDir(temp + QStringLiteral("/doc2html")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

void ConversionTest::wordUsesRunningInstance()
{
    ImportFixture f;
    fake().setRunning(FakeApp::Word, true);
    fake().addWordDocument(QStringLiteral("/d/one.doc"), {{FakePage{QStringLiteral("<p>x</p>"), {}}}});
    f.control->ImportDocFile(QStringLiteral("/d/one.doc"), QStringLiteral("1"), QStringLiteral("u"));
    QCOMPARE(calls(f).value(0), QStringLiteral("Word.Attach()"));
    QVERIFY(!calls(f).contains(QStringLiteral("Word.Create()")));
    // One page gives exactly one part.
    QCOMPARE(f.articles().value(0).content, QStringLiteral("<p>x</p>") + PAGE_SEPARATOR);
}

void ConversionTest::wordHasNoPageLimit()
{
    ImportFixture f;
    office::FakeWordDocument doc;
    QString expected;
    for (int i = 1; i <= 1001; ++i) {
        doc.pages << FakePage{QStringLiteral("<p>p%1</p>").arg(i), {}};
        expected += QStringLiteral("<p>p%1</p>").arg(i) + PAGE_SEPARATOR;
    }
    fake().addWordDocument(QStringLiteral("/d/long.doc"), doc);
    QCOMPARE(f.control->ImportDocFile(QStringLiteral("/d/long.doc"), QStringLiteral("1"), QStringLiteral("u")), 1);
    QCOMPARE(f.articles().value(0).content, expected);
}

void ConversionTest::officeMissingFailsAtOnce()
{
    ImportFixture f;
    fake().setInstalled(false);
    const auto expectCantCreate = [](auto &&call) {
        try {
            call();
            QFAIL("no error");
        } catch (const AutomationError &e) {
            QCOMPARE(e.number, int32_t(ErrCantCreateObject));
            QVERIFY(e.description.contains(QLatin1String("soffice")));
        }
    };
    const QString c = QStringLiteral("1"), u = QStringLiteral("u");
    expectCantCreate([&] { f.control->ImportDocFile(QStringLiteral("/a.doc"), c, u); });
    expectCantCreate([&] { f.control->ImportDocFileOnePage(QStringLiteral("/a.doc"), c, u); });
    expectCantCreate([&] { f.control->ImportPPTFile(QStringLiteral("/a.ppt"), c, u); });
    expectCantCreate([&] { f.control->ImportXlsFile(QStringLiteral("/a.xls"), c, u); });
    // Nothing was made and nothing posted.
    QCOMPARE(f.workFolderEntries(), QStringList());
    QCOMPARE(f.server.requests.size(), 0);
}

void ConversionTest::badColumnIdFailsFirst()
{
    ImportFixture f;
    try {
        f.control->ImportXlsFile(QStringLiteral("/a.xls"), QStringLiteral("abc"), QStringLiteral("u"));
        QFAIL("no error");
    } catch (const AutomationError &e) {
        QCOMPARE(e.number, int32_t(ErrTypeMismatch));
    }
    QVERIFY(fake().calls().isEmpty());
}

void ConversionTest::powerPoint_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("slides");
    QTest::addColumn<bool>("running");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QString>("word");
    QTest::newRow("english, started") << 1033 << 3 << false << "800" << "600" << "Slide";
    QTest::newRow("chinese, running, 640x480") << 2052 << 2 << true << "640" << "480" << "幻灯片";
    QTest::newRow("ten slides") << 1031 << 10 << false << "800" << "600" << "Slide";
    // A page calling the import directly may pass anything as sizes.
    QTest::newRow("markup in sizes") << 1033 << 1 << false << "8\"><script>x</script>" << "6\"" << "Slide";
}

void ConversionTest::powerPoint()
{
    QFETCH(int, language);
    QFETCH(int, slides);
    QFETCH(bool, running);
    QFETCH(QString, width);
    QFETCH(QString, height);
    QFETCH(QString, word);
    ImportFixture f;
    const QString path = QStringLiteral("/talks/intro.pptx");
    fake().addPresentation(path, office::FakePresentation{language, slides});
    fake().setRunning(FakeApp::PowerPoint, running);
    f.control->findChild<QLineEdit *>(QStringLiteral("txtWidth"))->setText(width);
    f.control->findChild<QLineEdit *>(QStringLiteral("txtHeight"))->setText(height);
    QCOMPARE(f.control->ImportPPTFile(path, QStringLiteral("7"), QStringLiteral("u")), 1);

    QStringList expected = running ? QStringList{"PowerPoint.Attach()"}
                                   : QStringList{"PowerPoint.Create()", "PowerPoint.Visible(-1)"};
    expected << "PowerPoint.Presentations.Open(" + path + ")" << "Presentation 1.DefaultLanguageID()"
             << "Presentation 1.Slides.Count()" << "Presentation 1.SaveAs(<tmp>, 17)" << "Presentation 1.Close()"
             << "PowerPoint.Quit()";
    QCOMPARE(calls(f), expected);
    QVERIFY(!fake().running(FakeApp::PowerPoint));

    const QList<ReceivedRequest> pictures = f.pictureUploads();
    QCOMPARE(pictures.size(), slides);
    QString content;
    for (int i = 0; i < slides; ++i) {
        const QByteArray name = codepage::encode(word + QString::number(i + 1) + QStringLiteral(".jpg"));
        QVERIFY2(!pictures[i].field(name).isEmpty(), name.constData());
        content += QStringLiteral("<img src=\"/pics/%1.jpg\" width=\"%2\" height=\"%3\">")
                       .arg(i)
                       .arg(QString(width).replace("\"", "&quot;"), QString(height).replace("\"", "&quot;"))
            + PAGE_SEPARATOR;
    }
    const PostedArticle a = f.articles().value(0);
    QCOMPARE(a.title, QStringLiteral("intro.pptx"));
    QCOMPARE(a.content, content);
    QCOMPARE(f.workFolderEntries(), QStringList());
}

void ConversionTest::excelSheets_data()
{
    QTest::addColumn<QStringList>("sheets");
    QTest::newRow("one sheet") << QStringList{"Sales"};
    QTest::newRow("three sheets") << QStringList{"First", "Second", "Third"};
    // "*": hidden. It gives no page and shifts no other sheet's page.
    QTest::newRow("hidden middle sheet") << QStringList{"First", "*Second", "Third"};
    QTest::newRow("hidden first sheet") << QStringList{"*First", "Second", "Third"};
}

void ConversionTest::excelSheets()
{
    QFETCH(QStringList, sheets);
    ImportFixture f;
    const QString path = QStringLiteral("/books/whatever.xlsx");
    office::FakeWorkbook wb;
    QString expected;
    int picture = 0; // answered "/pics/<request index>.jpg"
    QStringList visibleCalls;
    for (QString name : sheets) {
        const bool hidden = name.startsWith(QLatin1Char('*'));
        name.remove(QLatin1Char('*'));
        visibleCalls << QStringLiteral("Workbook 1.Worksheets.Visible(%1)").arg(visibleCalls.size() + 1);
        wb.sheets << office::FakeSheet{
            name, FakePage{QStringLiteral("<table border=\"0\"><tr><td>%1<img src=\"{files}/p%1.png\"></td></tr></table>")
                               .arg(name),
                           {{QStringLiteral("p%1.png").arg(name), kPng}}},
            !hidden};
        if (hidden)
            continue;
        expected += QStringLiteral("<table borderColor=#000000 border=1><tr><td>%1<img src=\"/pics/%2.jpg\"></td>"
                                   "</tr></table>")
                        .arg(name)
                        .arg(picture++)
            + PAGE_SEPARATOR;
    }
    fake().addWorkbook(path, wb);
    QCOMPARE(f.control->ImportXlsFile(path, QStringLiteral("7"), QStringLiteral("u")), 1);
    const QStringList expectedCalls = QStringList({"Excel.Create()", "Excel.Workbooks.Open(" + path + ")",
                                                   "Excel.DisplayAlerts(false)", "Workbook 1.SaveAs(<tmp>, 44, 1)",
                                                   "Workbook 1.Worksheets.Count()"})
        + visibleCalls + QStringList({"Workbook 1.Worksheets.Name(1)", "Workbook 1.Close()"});
    QCOMPARE(calls(f), expectedCalls);
    const PostedArticle a = f.articles().value(0);
    QCOMPARE(a.title, QString(sheets.first()).remove(QLatin1Char('*')));
    QCOMPARE(a.content, expected);
    QCOMPARE(f.pictureUploads().size(), picture);
    QCOMPARE(f.workFolderEntries(), QStringList());
}

void ConversionTest::excelBorders_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("result");
    QTest::newRow("border 0") << "<table border=\"0\">" << "<table borderColor=#000000 border=1>";
    QTest::newRow("border 1") << "<table border=\"1\">" << "<table border=\"1\">";
    QTest::newRow("twice") << "<td border=\"0\"><td border=\"0\">"
                           << "<td borderColor=#000000 border=1><td borderColor=#000000 border=1>";
}

void ConversionTest::excelBorders()
{
    QFETCH(QString, body);
    QTEST(ExcelConversion::withBorders(body), "result");
}

void ConversionTest::excelSheetNames()
{
    QCOMPARE(ExcelConversion::sheetFileName(1), QStringLiteral("sheet001.htm"));
    QCOMPARE(ExcelConversion::sheetFileName(12), QStringLiteral("sheet012.htm"));
    QCOMPARE(ExcelConversion::sheetFileName(999), QStringLiteral("sheet999.htm"));
    QVERIFY_THROWS_EXCEPTION(AutomationError, ExcelConversion::sheetFileName(1000));
}

void ConversionTest::importInsideConversionIsRefused()
{
    ImportFixture f;
    fake().addWordDocument(QStringLiteral("/d/a.doc"), threePages());
    int refused = 0;
    f.server.setAnswerFor([&](int index, const ReceivedRequest &r) {
        try {
            f.control->ImportPPTFile(QStringLiteral("/d/b.ppt"), QStringLiteral("1"), QStringLiteral("u"));
        } catch (const AutomationError &e) {
            refused += e.number == kErrBusy;
        }
        return TestHttpServer::okResponse(r.requestLine().contains(kPostPath) ? "ok" : "/p/" + QByteArray::number(index));
    });
    // The picture upload inside the conversion is part of it and goes through.
    QCOMPARE(f.control->ImportDocFileOnePage(QStringLiteral("/d/a.doc"), QStringLiteral("1"), QStringLiteral("u")), 1);
    QCOMPARE(refused, 2);
    QCOMPARE(f.server.requests.size(), 2);
    QVERIFY(!calls(f).contains(QStringLiteral("PowerPoint.Create()")));
}

// A picture whose upload gets no "200 OK" must not take the previous upload's
// address: the import fails naming the picture, and nothing is posted.
void ConversionTest::failedPictureUploadPostsNothing_data()
{
    QTest::addColumn<bool>("slides");
    QTest::addColumn<QByteArray>("answer"); // to the second picture; null: none at all
    QTest::addColumn<QString>("reason");
    const QByteArray refused = "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n";
    QTest::newRow("word, 500") << false << refused << "HTTP/1.1 500 Internal Server Error";
    QTest::newRow("word, closed") << false << QByteArray("") << "连接被关闭，没有应答";
    QTest::newRow("word, silent") << false << QByteArray() << "服务器没有应答";
    QTest::newRow("slides, 500") << true << refused << "HTTP/1.1 500 Internal Server Error";
    QTest::newRow("slides, closed") << true << QByteArray("") << "连接被关闭，没有应答";
    const QByteArray half = "HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n/pics/1";
    QTest::newRow("word, half an answer") << false << half << "连接被关闭，没有应答";
    QTest::newRow("slides, half an answer") << true << half << "连接被关闭，没有应答";
}

void ConversionTest::failedPictureUploadPostsNothing()
{
    QFETCH(bool, slides);
    QFETCH(QByteArray, answer);
    QFETCH(QString, reason);
    ImportFixture f;
    f.server.setAnswerFor([&](int index, const ReceivedRequest &) {
        return index == 1 ? answer : TestHttpServer::okResponse("/pics/" + QByteArray::number(index) + ".jpg");
    });
    QString picture = QStringLiteral("Slide2.jpg");
    try {
        if (slides) {
            fake().addPresentation(QStringLiteral("/d/talk.pptx"), office::FakePresentation{1033, 3});
            f.control->ImportPPTFile(QStringLiteral("/d/talk.pptx"), QStringLiteral("7"), QStringLiteral("u"));
        } else {
            picture = QStringLiteral("b.png");
            fake().addWordDocument(QStringLiteral("/d/two.docx"),
                                   {{FakePage{QStringLiteral("<p><img src=\"{files}/a.png\"><img src=\"{files}/b.png\"></p>"),
                                              {{QStringLiteral("a.png"), kPng}, {QStringLiteral("b.png"), kPng}}}}});
            f.control->ImportDocFileOnePage(QStringLiteral("/d/two.docx"), QStringLiteral("7"), QStringLiteral("u"));
        }
        QFAIL("no error");
    } catch (const AutomationError &e) {
        QCOMPARE(e.number, int32_t(ErrAutomation));
        QCOMPARE(e.source, QStringLiteral("OfficeImport"));
        QCOMPARE(e.description, QStringLiteral("图片上传失败：") + picture + QStringLiteral("（") + reason + QStringLiteral("）"));
    }
    QCOMPARE(f.pictureUploads().size(), 2);
    QCOMPARE(f.articles().size(), 0);
    QCOMPARE(f.workFolderEntries(), QStringList());
    QVERIFY(!f.control->busy());
}

// The user reads the path they chose, never the work copy's or the office
// connection's words.
void ConversionTest::officeFailuresNameTheUsersFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("call");
    QTest::addColumn<bool>("stopped");
    QTest::newRow("not a word document") << "/d/random.docx" << "Documents.Open" << false;
    QTest::newRow("writer stops at the save") << "/d/comments.docx" << "SaveAs" << true;
    QTest::newRow("not a workbook") << "/d/random.xlsx" << "Workbooks.Open" << false;
    QTest::newRow("presentation program stops") << "/d/talk.pptx" << "Slides.Count" << true;
}

void ConversionTest::officeFailuresNameTheUsersFile()
{
    QFETCH(QString, path);
    QFETCH(QString, call);
    QFETCH(bool, stopped);
    ImportFixture f;
    fake().addWordDocument(path, threePages());
    fake().addWorkbook(path, {{office::FakeSheet{QStringLiteral("S"), FakePage{QStringLiteral("<p>s</p>"), {}}}}});
    fake().addPresentation(path, office::FakePresentation{1033, 2});
    using K = office::OfficeFailure::Kind;
    fake().failOn(call, office::OfficeFailure(stopped ? K::Stopped : K::CannotOpen,
                                              runtimeError(ErrAutomation, QStringLiteral("/tmp/doc2html/~tx1 internal"))));
    const QString ext = QFileInfo(path).suffix();
    try {
        if (ext == u"docx")
            f.control->ImportDocFile(path, QStringLiteral("7"), QStringLiteral("u"));
        else if (ext == u"xlsx")
            f.control->ImportXlsFile(path, QStringLiteral("7"), QStringLiteral("u"));
        else
            f.control->ImportPPTFile(path, QStringLiteral("7"), QStringLiteral("u"));
        QFAIL("no error");
    } catch (const AutomationError &e) {
        QCOMPARE(e.number, int32_t(ErrAutomation));
        QCOMPARE(e.source, QStringLiteral("OfficeImport"));
        QCOMPARE(e.description, (stopped ? QStringLiteral("转换文档时办公程序意外停止：") : QStringLiteral("无法打开文档："))
                                    + path);
    }
    QCOMPARE(f.articles().size(), 0);
    QCOMPARE(f.workFolderEntries(), QStringList());
}

// Pictures come from the conversion's own folder or the document's folder;
// web addresses stay as they are; anything else is refused (error 70).
void ConversionTest::picturePaths_data()
{
    QTest::addColumn<QString>("src");
    QTest::addColumn<QString>("kept"); // the src in the article; empty: uploaded
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("chosen"); // under the bridge's grants: what the page was given
    QTest::newRow("linked beside the document") << "tiny.png" << "" << 0 << QString();
    QTest::newRow("linked below the document") << "sub/tiny.png" << "" << 0 << QString();
    QTest::newRow("http") << "http://example.com/a.png" << "http://example.com/a.png" << 0 << QString();
    QTest::newRow("https") << "HTTPS://example.com/a.png" << "HTTPS://example.com/a.png" << 0 << QString();
    QTest::newRow("data") << "data:image/png;base64,AAAA" << "data:image/png;base64,AAAA" << 0 << QString();
    QTest::newRow("dots made a way out") << "...//...//...//...//...//...//etc/passwd" << "" << int(ErrPermissionDenied) << QString();
    QTest::newRow("file scheme") << "file:///etc/passwd" << "" << int(ErrPermissionDenied) << QString();
    QTest::newRow("absolute path") << "/etc/passwd" << "" << int(ErrFileNotFound) << QString();
    QTest::newRow("link out of the document's folder") << "...//secret.png" << "" << int(ErrPermissionDenied) << QString();
    // The office writes a linked picture's path as a URL: spaces and CJK percent-encoded.
    QTest::newRow("linked, encoded folder name") << "%E5%9B%BE%20%E7%89%87/tiny.png" << "" << 0 << QString();
    QTest::newRow("percent-encoded dots lead nowhere") << "..%2f..%2fsecret.png" << "" << int(ErrFileNotFound) << QString();
    QTest::newRow("percent-encoded way out") << "...%2f%2f...%2f%2fsecret.png" << "" << int(ErrPermissionDenied) << QString();
    QTest::newRow("symbolic link leading out") << "out.png" << "" << int(ErrPermissionDenied) << QString();
    QTest::newRow("empty source: a folder is no picture") << "" << "" << int(ErrFileNotFound) << QString();
    QTest::newRow("the document's folder") << "." << "" << int(ErrFileNotFound) << QString();
    QTest::newRow("a folder below") << "sub" << "" << int(ErrFileNotFound) << QString();
    // A linked file goes only when it is a regular file holding a picture.
    QTest::newRow("linked SVG") << "drawing.svg" << "" << 0 << QString();
    QTest::newRow("a key named as a picture") << "key.png" << "" << int(ErrFileNotFound) << QString();
    QTest::newRow("a FIFO") << "fifo.png" << "" << int(ErrFileNotFound) << QString();
    QTest::newRow("a picture past 100 MiB") << "huge.png" << "" << int(ErrFileNotFound) << QString();
    // A linked file is read as every user's file is: within the grants.
    QTest::newRow("linked, only the document was chosen")
        << "tiny.png" << "" << int(ErrFileNotFound) << "document";
    QTest::newRow("linked, the document's folder was chosen") << "tiny.png" << "" << 0 << "folder";
}

void ConversionTest::picturePaths()
{
    QFETCH(QString, src);
    QFETCH(QString, kept);
    QFETCH(int, error);
    QFETCH(QString, chosen);
    ImportFixture f;
    QDir().mkpath(f.tempPath() + QStringLiteral("/docs/sub"));
    f.writeFile(QStringLiteral("docs/tiny.png"), kPng);
    f.writeFile(QStringLiteral("docs/sub/tiny.png"), kPng);
    QDir().mkpath(f.tempPath() + QStringLiteral("/docs/图 片"));
    f.writeFile(QStringLiteral("docs/图 片/tiny.png"), kPng);
    f.writeFile(QStringLiteral("secret.png"), "secret");
    QFile::link(f.tempPath() + QStringLiteral("/secret.png"), f.tempPath() + QStringLiteral("/docs/out.png"));
    f.writeFile(QStringLiteral("docs/drawing.svg"), "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
    f.writeFile(QStringLiteral("docs/key.png"), "-----BEGIN OPENSSH PRIVATE KEY-----\n");
    ::mkfifo(QFile::encodeName(f.tempPath() + QStringLiteral("/docs/fifo.png")).constData(), 0600);
    f.writeFile(QStringLiteral("docs/huge.png"), kPng);
    QFile huge(f.tempPath() + QStringLiteral("/docs/huge.png"));
    QVERIFY(huge.resize(100LL * 1024 * 1024 + 1)); // sparse
    QString doc = f.tempPath() + QStringLiteral("/docs/report.docx");
    // Outside the temporary folder, whose work files the controls always read.
    QTemporaryDir place;
    PathGrants grants;
    struct Uninstall {
        ~Uninstall() { PathGrants::install(nullptr); }
    } uninstall;
    if (!chosen.isEmpty()) {
        QVERIFY(QDir().mkpath(place.path() + QStringLiteral("/docs")));
        QVERIFY(QFile::copy(f.tempPath() + QStringLiteral("/docs/tiny.png"), place.path() + QStringLiteral("/docs/tiny.png")));
        doc = place.path() + QStringLiteral("/docs/report.docx");
        grants.grant(chosen == u"document" ? doc : place.path() + QStringLiteral("/docs"));
        PathGrants::install(&grants);
    }
    fake().addWordDocument(doc, {{FakePage{QStringLiteral("<p><img src=\"%1\"></p>").arg(src), {}}}});
    try {
        QCOMPARE(f.control->ImportDocFileOnePage(doc, QStringLiteral("7"), QStringLiteral("u")), 1);
        QCOMPARE(error, 0);
    } catch (const AutomationError &e) {
        QCOMPARE(e.number, int32_t(error));
        if (error == ErrPermissionDenied)
            QVERIFY2(e.description.endsWith(src), qPrintable(e.description));
        if (!chosen.isEmpty())
            QVERIFY2(e.description.contains(src + QStringLiteral(" (outside")), qPrintable(e.description));
        if (src.contains(QLatin1String("key")) || src.contains(QLatin1String("fifo")) || src.contains(QLatin1String("huge")))
            QVERIFY2(e.description.contains(src + QStringLiteral(" (not a ")) || e.description.contains(src + QStringLiteral(" (larger")),
                     qPrintable(e.description));
        QCOMPARE(f.articles().size(), 0);
        QCOMPARE(f.pictureUploads().size(), 0);
        return;
    }
    const QList<ReceivedRequest> uploads = f.pictureUploads();
    QCOMPARE(uploads.size(), kept.isEmpty() ? 1 : 0);
    if (kept.isEmpty() && src.endsWith(QLatin1String("tiny.png")))
        QCOMPARE(uploads[0].field("tiny.png"), kPng);
    QCOMPARE(f.articles().value(0).content,
             QStringLiteral("<p><img src=\"%1\"></p>").arg(kept.isEmpty() ? QStringLiteral("/pics/0.jpg") : kept)
                 + PAGE_SEPARATOR);
}

void ConversionTest::documentWithoutPagesTakesItsOwnTitle()
{
    ImportFixture f;
    fake().addWordDocument(QStringLiteral("/d/first.doc"), threePages());
    fake().addWordDocument(QStringLiteral("/d/empty.doc"), {});
    f.control->ImportDocFile(QStringLiteral("/d/first.doc"), QStringLiteral("1"), QStringLiteral("u"));
    f.control->ImportDocFile(QStringLiteral("/d/empty.doc"), QStringLiteral("1"), QStringLiteral("u"));
    QCOMPARE(f.articles().value(1).title, QStringLiteral("empty"));
    QCOMPARE(f.articles().value(1).content, QString());
}

QTEST_MAIN(ConversionTest)
#include "conversion_test.moc"
