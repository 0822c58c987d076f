/*
 * Checks how shop links are turned into partner links, in three layers: cutting an id out of an
 * encoded link, applying the shop rules to a vendor name, vendor link and item link, and the full
 * rewrite that also encodes both links and prefixes the click-through address. Most tests are
 * table driven: a function ending in _data fills rows, and the slot of the same name runs once per
 * row. They share one piece of state, the environment variable holding the click-through address.
 * It is set before the first test, and the one test that changes it must put it back, since later
 * expected values are built from that address.
 */
#include "results/partnerconfig.h"
#include "results/partners.h"

#include "cartolan_config.h"

#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using Partners::Extraction;

// Lets the enum be a column type in extractProductId_data() and be read back by QFETCH. The macro
// has to stand at global scope with the fully qualified name, so it cannot move into the unnamed
// namespace below.
Q_DECLARE_METATYPE(Partners::Extraction)

namespace {

// Written out here rather than read from the configuration, so that a changed value shows.
// The build's default points at the demo shops; the rules are tested behind the maker's own
// address, put in place through the environment as a packager's user would.
const auto clickThrough = u"http://www.brimvex.com/cgi-bin/redirect.cgi?goto="_s;
// Has to be the same name that PartnerConfig::clickThrough() looks up; with any other name the row
// that sets an address would get the build's address back.
const char kClickThroughVariable[] = "CARTOLAN_CLICKTHROUGH";

} // namespace

// QtTest finds the tests through the private slots, so a function moved out of that section is no
// longer run. It calls initTestCase() first and cleanupTestCase() last, runs the others in the
// order declared, and pairs each one with its _data function by name.
class TestPartners : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void clickThroughFromBuildOrEnvironment_data();
    void clickThroughFromBuildOrEnvironment();
    void extractProductId_data();
    void extractProductId();
    void applyPartnerRules_data();
    void applyPartnerRules();
    void rewritePartnerLinks_data();
    void rewritePartnerLinks();
    void vendorLinksAreCompleteAddresses();
};

void TestPartners::initTestCase()
{
    // The setting holds for the whole process, so the later tests can expect links that begin with
    // clickThrough whatever default the build was given. The address is plain ASCII, so the
    // conversion to Latin-1 loses nothing.
    qputenv(kClickThroughVariable, clickThrough.toLatin1());
}

void TestPartners::cleanupTestCase()
{
    qunsetenv(kClickThroughVariable);
}

void TestPartners::clickThroughFromBuildOrEnvironment_data()
{
    // A separate flag is needed because a variable that is absent and one that holds only blanks
    // are different cases; where it is false, the value column is not used.
    QTest::addColumn<bool>("set");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("expected");

    // Taken from the build's configuration header, so the first two rows hold for a build with
    // another default, as long as that default still ends in /redirect.cgi?goto=, which the test
    // also checks.
    const QString builtIn = QString::fromLatin1(CARTOLAN_DEFAULT_CLICKTHROUGH);
    QTest::newRow("unset: the build's address") << false << QByteArray() << builtIn;
    // The value is two spaces, not a zero-length text, so this row passes only if blanks are
    // trimmed before the test for emptiness.
    QTest::newRow("empty: the build's address") << true << QByteArray("  ") << builtIn;
    QTest::newRow("set: the environment's address, trimmed")
            << true << QByteArray(" http://clicks.example:8080/cgi-bin/redirect.cgi?goto= ")
            << u"http://clicks.example:8080/cgi-bin/redirect.cgi?goto="_s;
}

void TestPartners::clickThroughFromBuildOrEnvironment()
{
    QFETCH(bool, set);
    QFETCH(QByteArray, value);
    QFETCH(QString, expected);

    // Both branches are needed: initTestCase() has already set the variable, so the unset row must
    // remove it or it would read the address left from there.
    if (set)
        qputenv(kClickThroughVariable, value);
    else
        qunsetenv(kClickThroughVariable);
    // The results are gathered while the row's value is in force and compared only after the
    // variable is restored. A failing QCOMPARE returns from the function at once, so a comparison
    // placed before the restore could leave a wrong address for the tests that follow.
    const QString actual = PartnerConfig::clickThrough();
    // Neither this name nor the example address matches a shop rule, and the vendor link starts
    // out empty. What comes back in vendorUrl is therefore the bare click-through address, which
    // can be compared exactly.
    QString vendor = u"Nobody"_s;
    QString vendorUrl;
    QString url = u"http://shop.example/item"_s;
    RewritePartnerLinks(vendor, vendorUrl, url);
    qputenv(kClickThroughVariable, clickThrough.toLatin1());

    QCOMPARE(actual, expected);
    // The target link is appended directly to this address, so it has to end with the open goto=
    // parameter, whether it came from the build or from the environment.
    QVERIFY(actual.endsWith(u"/redirect.cgi?goto="_s));
    // Every link goes through the address in force.
    QCOMPARE(vendorUrl, expected);
    // Only the prefix is checked here; how the rest is encoded is covered by the rows of
    // rewritePartnerLinks_data().
    QVERIFY2(url.startsWith(expected), qPrintable(url));
}

void TestPartners::extractProductId_data()
{
    // The kind column chooses how the text is cut. Delimiter and via stay empty in rows that do
    // not use them, and id is compared only when found is true.
    QTest::addColumn<QString>("url");
    QTest::addColumn<Extraction>("kind");
    QTest::addColumn<QString>("marker");
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QString>("via");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("id");

    // The marker starts at position 4, so the id starts at 11 and runs to the next %2f, giving
    // 0451524934. The %2F at position 1 lies before the marker and plays no part.
    QTest::addRow("between: id up to the delimiter")
            << u"a%2FASIN%2f0451524934%2fqid"_s << Extraction::Between << u"ASIN%2f"_s << u"%2f"_s
            << QString() << true << u"0451524934"_s;
    QTest::addRow("between: marker and delimiter ignore case")
            << u"xasin%2F123%2Fz"_s << Extraction::Between << u"ASIN%2f"_s << u"%2f"_s << QString()
            << true << u"123"_s;
    QTest::addRow("between: first marker counts")
            << u"k%3d1%26k%3d2%26"_s << Extraction::Between << u"k%3d"_s << u"%26"_s << QString()
            << true << u"1"_s;
    // The search for the delimiter begins one character after the start of the id, so a delimiter
    // standing right there becomes part of it: the id starts at 7, the next match is at 13, and
    // the result is %2fabc. A Between id is thus never empty.
    QTest::addRow("between: delimiter right after the marker is passed over")
            << u"ASIN%2f%2fabc%2fz"_s << Extraction::Between << u"ASIN%2f"_s << u"%2f"_s
            << QString() << true << u"%2fabc"_s;
    // The shortest id that the rule above allows: the search starts just behind the 7 and finds
    // %26 at once.
    QTest::addRow("between: one-character id")
            << u"pic%3f7%26"_s << Extraction::Between << u"pic%3f"_s << u"%26"_s << QString()
            << true << u"7"_s;
    QTest::addRow("between: marker absent") << u"http://a.com/x%26y"_s << Extraction::Between
                                            << u"pic%3f"_s << u"%26"_s << QString() << false
                                            << QString();
    // Without a closing delimiter there is no id at all; the remaining 12345 is not handed back as
    // it would be for Rest.
    QTest::addRow("between: delimiter absent") << u"pic%3f12345"_s << Extraction::Between
                                               << u"pic%3f"_s << u"%26"_s << QString() << false
                                               << QString();
    // The %26 ahead of the marker must not be taken as the end of the id.
    QTest::addRow("between: marker at the very end") << u"x%26pic%3f"_s << Extraction::Between
                                                     << u"pic%3f"_s << u"%26"_s << QString()
                                                     << false << QString();

    QTest::addRow("rest: everything after the marker")
            << u"a?isbn%3D0451524934"_s << Extraction::Rest << u"isbn%3d"_s << QString()
            << QString() << true << u"0451524934"_s;
    // Markers are compared with the link as it is written, without decoding, so a plain = does not
    // match %3d.
    QTest::addRow("rest: marker absent") << u"a?isbn=1"_s << Extraction::Rest << u"isbn%3d"_s
                                         << QString() << QString() << false << QString();
    // For Rest the marker alone decides success: nothing follows it, yet the result is found with
    // an empty id, where Between reports nothing found.
    QTest::addRow("rest: marker at the very end") << u"a?isbn%3d"_s << Extraction::Rest
                                                  << u"isbn%3d"_s << QString() << QString() << true
                                                  << QString();

    // The last character goes whatever it is; here it is the slash after 88812. The shop rules use
    // this for links that end in one extra character.
    QTest::addRow("rest less one: last character left out")
            << u"a?key%3d88812/"_s << Extraction::RestLessOne << u"key%3d"_s << QString()
            << QString() << true << u"88812"_s;
    QTest::addRow("rest less one: marker absent") << u"a?kee%3d88812/"_s << Extraction::RestLessOne
                                                  << u"key%3d"_s << QString() << QString() << false
                                                  << QString();
    QTest::addRow("rest less one: one character after the marker")
            << u"a?key%3d8"_s << Extraction::RestLessOne << u"key%3d"_s << QString() << QString()
            << true << QString();
    // Nothing follows the marker, so there is nothing to drop. The cut must not reach back into
    // the marker, and the id is simply empty.
    QTest::addRow("rest less one: marker at the very end")
            << u"a?key%3d"_s << Extraction::RestLessOne << u"key%3d"_s << QString() << QString()
            << true << QString();

    QTest::addRow("marker onward: marker included")
            << u"a%2Fddcn%3D3391"_s << Extraction::MarkerOnward << u"ddcn"_s << QString()
            << QString() << true << u"ddcn%3D3391"_s;
    QTest::addRow("marker onward: marker absent") << u"a%2Fdcn%3D3391"_s << Extraction::MarkerOnward
                                                  << u"ddcn"_s << QString() << QString() << false
                                                  << QString();
    // The expected DDCN is in upper case although the marker passed in is ddcn: the returned text
    // comes from the link, not from the argument.
    QTest::addRow("marker onward: marker at the very end")
            << u"a%2FDDCN"_s << Extraction::MarkerOnward << u"ddcn"_s << QString() << QString()
            << true << u"DDCN"_s;

    QTest::addRow("marker onward less one: last character left out")
            << u"a%3Fpkin%3D4521/"_s << Extraction::MarkerOnwardLessOne << u"PKIN"_s << QString()
            << QString() << true << u"pkin%3D4521"_s;
    QTest::addRow("marker onward less one: marker absent")
            << u"a%3FPKN%3D4521/"_s << Extraction::MarkerOnwardLessOne << u"PKIN"_s << QString()
            << QString() << false << QString();
    // The marker belongs to the result here, so the character dropped is the marker's own last one
    // and PKI remains. RestLessOne in the same position gives an empty id.
    QTest::addRow("marker onward less one: marker at the very end")
            << u"a%3FPKIN"_s << Extraction::MarkerOnwardLessOne << u"PKIN"_s << QString()
            << QString() << true << u"PKI"_s;

    // The %26 stays in the result because the delimiter is lk, not the encoded ampersand before
    // it. The video form of the CD Universe rule shows the same text in its link.
    QTest::addRow("marker up to: marker included, delimiter not")
            << u"v%3Flcc%3D5521%26lk%3D2"_s << Extraction::MarkerUpTo << u"lcc"_s << u"lk"_s
            << QString() << true << u"lcc%3D5521%26"_s;
    // Unlike Between, this kind accepts a delimiter directly behind the marker: the result already
    // holds the marker, so it cannot come out empty.
    QTest::addRow("marker up to: delimiter right after the marker")
            << u"LCCLK"_s << Extraction::MarkerUpTo << u"lcc"_s << u"lk"_s << QString() << true
            << u"LCC"_s;
    QTest::addRow("marker up to: marker absent") << u"v%3Flc%3D5521%26lk"_s
                                                 << Extraction::MarkerUpTo << u"lcc"_s << u"lk"_s
                                                 << QString() << false << QString();
    QTest::addRow("marker up to: delimiter absent") << u"v%3Flcc%3D5521"_s
                                                    << Extraction::MarkerUpTo << u"lcc"_s << u"lk"_s
                                                    << QString() << false << QString();
    // An lk occurs in the link, but ahead of the marker, so it does not count as the delimiter.
    QTest::addRow("marker up to: marker at the very end") << u"v%3Flk%3Dlcc"_s
                                                          << Extraction::MarkerUpTo << u"lcc"_s
                                                          << u"lk"_s << QString() << false
                                                          << QString();
    // With a via text the search goes marker, then via, then delimiter. The first %26, after
    // c%3D1, is passed over because it comes before spid%3d, and the cut falls at the one after
    // 55.
    QTest::addRow("marker up to via: delimiter after the via marker")
            << u"a%26productpages/s.asp%3Fc%3D1%26spid%3d55%26c%3d2"_s << Extraction::MarkerUpTo
            << u"productpages"_s << u"%26"_s << u"spid%3d"_s << true
            << u"productpages/s.asp%3Fc%3D1%26spid%3d55"_s;
    QTest::addRow("marker up to via: via absent")
            << u"productpages/s.asp%3Fc%3D1%26"_s << Extraction::MarkerUpTo << u"productpages"_s
            << u"%26"_s << u"spid%3d"_s << false << QString();
    // The via text is looked for only behind the marker, so the earlier spid%3d is no match even
    // though a delimiter follows.
    QTest::addRow("marker up to via: via only before the marker")
            << u"spid%3d5%26productpages/s.asp%26"_s << Extraction::MarkerUpTo
            << u"productpages"_s << u"%26"_s << u"spid%3d"_s << false << QString();
    QTest::addRow("marker up to via: delimiter only before the via")
            << u"productpages%26spid%3d55"_s << Extraction::MarkerUpTo << u"productpages"_s
            << u"%26"_s << u"spid%3d"_s << false << QString();
}

void TestPartners::extractProductId()
{
    QFETCH(QString, url);
    QFETCH(Extraction, kind);
    QFETCH(QString, marker);
    QFETCH(QString, delimiter);
    QFETCH(QString, via);
    QFETCH(bool, found);
    QFETCH(QString, id);

    // The optional keeps "no id" apart from "an id that is empty", a difference several rows
    // depend on.
    const std::optional<QString> result =
            Partners::extractProductId(url, kind, marker, delimiter, via);
    QCOMPARE(result.has_value(), found);
    // The result may be dereferenced here because the comparison above has already left the
    // function if has_value() differs from found.
    if (found)
        QCOMPARE(*result, id);
}

void TestPartners::applyPartnerRules_data()
{
    // Three inputs followed by the same three texts as they should be afterwards, since a rule may
    // change the vendor name as well as the two links.
    QTest::addColumn<QString>("vendor");
    QTest::addColumn<QString>("vendorUrl");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expectedVendor");
    QTest::addColumn<QString>("expectedVendorUrl");
    QTest::addColumn<QString>("expectedUrl");

    // No rule produces this address, so finding it unchanged shows that no rule set the vendor
    // link.
    const auto other = u"http://vendor.example.com/"_s;

    // Rule 1: the id is only taken when the vendor name selected the rule.
    const auto bookstreamLink =
            u"http://go.shopfind.com/r?u%3Dhttp%3A%2F%2Fwww.bookstream.com%2Fexec%2Fobidos%2FASIN%2f0451524934%2fqid%3D1"_s;
    QTest::addRow("bookstream: by name")
            << u"Bookstream.com"_s << other << bookstreamLink << u"Bookstream.com"_s
            << u"http://www.bookstream.com/exec/obidos/redirect-home/brimvex-20"_s
            << u"http://www.bookstream.com/exec/obidos/ASIN/0451524934/brimvex-20"_s;
    // The name is matched without regard to case, but this rule does not rename: the vendor comes
    // back as it was typed.
    QTest::addRow("bookstream: by lower-case name")
            << u"bookstream.com"_s << other << bookstreamLink << u"bookstream.com"_s
            << u"http://www.bookstream.com/exec/obidos/redirect-home/brimvex-20"_s
            << u"http://www.bookstream.com/exec/obidos/ASIN/0451524934/brimvex-20"_s;
    // The address in the link is enough to replace the vendor link, while the item link stays as
    // it was although it contains a complete id.
    QTest::addRow("bookstream: by address only, no id")
            << u"Book Outlet"_s << other << bookstreamLink << u"Book Outlet"_s
            << u"http://www.bookstream.com/exec/obidos/redirect-home/brimvex-20"_s
            << bookstreamLink;

    QTest::addRow("barnes & noble: by name, renamed")
            << u"Barnes & Noble"_s << other
            << u"http://r.bottomdollar.com/go?u%3Dhttp%3A%2F%2Fshop.barnesandnoble.com%2Finquiry.asp%3Fisbn%3d0451524934"_s
            << u"Barnes and Noble"_s << u"http://www.barnesandnoble.com/?sourceid=brimvex"_s
            << u"http://shop.barnesandnoble.com/booksearch/isbnInquiry.asp?sourceid=brimvex&isbn=0451524934"_s;
    // The rename and the vendor link do not depend on finding an id; only the item link stays as
    // it was when the marker is missing.
    QTest::addRow("barnes & noble: name in other case, no marker")
            << u"BARNES AND NOBLE"_s << other << u"http://www.example.com/item"_s
            << u"Barnes and Noble"_s << u"http://www.barnesandnoble.com/?sourceid=brimvex"_s
            << u"http://www.example.com/item"_s;
    // The name has to match as a whole. A test for a common beginning would wrongly claim this
    // vendor.
    QTest::addRow("barnes & noble: name with a word added does not match")
            << u"Barnes and Noble Outlet"_s << other << u"http://www.example.com/item"_s
            << u"Barnes and Noble Outlet"_s << other << u"http://www.example.com/item"_s;
    // Here a match by address does allow the id to be taken, unlike in the Bookstream rule. Host
    // and marker are both matched in any case.
    QTest::addRow("barnes & noble: by address, renamed")
            << u"BN"_s << other << u"http://SHOP.BarnesAndNoble.com/inquiry.asp%3FISBN%3D0316769487"_s
            << u"Barnes and Noble"_s << u"http://www.barnesandnoble.com/?sourceid=brimvex"_s
            << u"http://shop.barnesandnoble.com/booksearch/isbnInquiry.asp?sourceid=brimvex&isbn=0316769487"_s;

    QTest::addRow("cdnow: marker onward")
            << u"CDNow"_s << other << u"http://www.cdnow.com/cgi-bin/mserver%2Fddcn%3D3391"_s
            << u"CDNow"_s << u"http://www.cdnow.com/from=brimvex"_s
            << u"http://www.cdnow.com/cgi-bin/mserver/item?refer=brimvex&ddcn%3D3391"_s;
    QTest::addRow("pentagon: rest less one")
            << u"Pentagon"_s << other << u"http://www.pentagonmusic.com/item.cgi?key%3d88812/"_s
            << u"Pentagon"_s << u"http://www.pentagonmusic.com/?partner=brimvex"_s
            << u"http://www.pentagonmusic.com/cgi-bin/item?partner=brimvex&key=88812"_s;
    QTest::addRow("powells books: rest less one")
            << u"Powells Books"_s << other
            << u"http://www.powells.com/cgi-bin/biblio?inkey%2Dtext%3D0140449132/"_s
            << u"Powells Books"_s << u"http://www.powells.com/cgi-bin/partner?partner_id=brimvex"_s
            << u"http://www.powells.com/cgi-bin/partner?partner_id=brimvex&searchfor=0140449132"_s;
    // The item link is the vendor link with the id appended, which is why the vendor link ends in
    // an open page= parameter. The id keeps its marker: PKIN%3D4521.
    QTest::addRow("softcrate: vendor link + id")
            << u"SoftCrate.com"_s << other
            << u"http://www.softcrate.com/cgi-bin/product%3FPKIN%3D4521/"_s << u"SoftCrate.com"_s
            << u"http://www.softcrate.com/cgi-bin/affiliate.cgi?id=brimvex&page="_s
            << u"http://www.softcrate.com/cgi-bin/affiliate.cgi?id=brimvex&page=PKIN%3D4521"_s;

    // The title code runs from behind OCATS%3D to %26, and its encoded plus signs are replaced,
    // including the last one, which leaves WORLD+. The link also holds a REFER, so the row shows
    // that the title code is tried first.
    QTest::addRow("magmall: every encoded plus in either case becomes +")
            << u"MagMall"_s << other
            << u"http://www.magmall.com/cgi-bin/find%3FOCATS%3DPC%2BGAMER%2bWORLD%2B%26REFER%3DSF"_s
            << u"MagMall"_s << u"http://www.magmall.com/?REFER=BRIMVEX"_s
            << u"http://www.magmall.com/titles/PC+GAMER+WORLD+/index.html?REFER=BRIMVEX"_s;
    // Whatever follows the referrer marker is replaced, not just its value: SHOPFIND%26X%3D1 gives
    // way to BRIMVEX and the second parameter is gone.
    QTest::addRow("magmall: referrer form")
            << u"MagMall"_s << other << u"http://www.magmall.com/cgi-bin/home%3FREFER%3DSHOPFIND%26X%3D1"_s
            << u"MagMall"_s << u"http://www.magmall.com/?REFER=BRIMVEX"_s
            << u"http://www.magmall.com/cgi-bin/home%3FREFER%3DBRIMVEX"_s;
    // OCATS%3DTIME has no %26 behind it, so no title code is found and the second form is tried.
    // The marker keeps the link's own lower case, refer%3D.
    QTest::addRow("magmall: incomplete title code falls back to the referrer form")
            << u"Mag Mall"_s << other << u"http://www.magmall.com/find%3Frefer%3DSF%26OCATS%3DTIME"_s
            << u"Mag Mall"_s << u"http://www.magmall.com/?REFER=BRIMVEX"_s
            << u"http://www.magmall.com/find%3Frefer%3DBRIMVEX"_s;
    QTest::addRow("magmall: neither title code nor referrer keeps the link")
            << u"MagMall"_s << other << u"http://www.magmall.com/magazines.html"_s << u"MagMall"_s
            << u"http://www.magmall.com/?REFER=BRIMVEX"_s << u"http://www.magmall.com/magazines.html"_s;

    // The text before the number holds %2520, a space encoded twice, and is matched in that form.
    // The slash at the end is dropped.
    QTest::addRow("kingbooks: rest less one")
            << u"Kingbooks"_s << other
            << u"http://www.kingbooks.com/search?q%3Disbn%2520i%25200679732764/"_s << u"Kingbooks"_s
            << u"http://www.kingbooks.com/?ref=brimvex"_s
            << u"http://www.kingbooks.com/search?ref=brimvex&isbn=0679732764"_s;
    // Neither the vendor name nor the host matches; the rule is selected by the BookServe store
    // text inside the link.
    QTest::addRow("bookserve: by store text")
            << u"Book Serve Inc"_s << other
            << u"http://www.affnet.com/go?Store%3dBookServe%26prnbr%3d12345%26x%3d1"_s
            << u"Book Serve Inc"_s << u"http://www.bookserve.com/?source=brimvex"_s
            << u"http://www.bookserve.com/item?prnbr=12345&source=brimvex"_s;
    QTest::addRow("videoserve: by name")
            << u"VideoServe"_s << other << u"http://www.affnet.com/go?prnbr%3d777%26s%3d2"_s
            << u"VideoServe"_s << u"http://www.videoserve.com/?source=brimvex"_s
            << u"http://www.videoserve.com/item?prnbr=777&source=brimvex"_s;
    // The number has no %26 behind it, so no id is found and the item link stays, while the vendor
    // link is still replaced.
    QTest::addRow("gameserve: no delimiter, no id")
            << u"GameServe"_s << other << u"http://www.affnet.com/go?prnbr%3d42"_s
            << u"GameServe"_s << u"http://www.gameserve.com/?source=brimvex"_s
            << u"http://www.affnet.com/go?prnbr%3d42"_s;
    QTest::addRow("cd world: between")
            << u"CDworld"_s << other << u"http://www.cdworld.com/cgi-bin/pic%3f0724356%26ref%3d1"_s
            << u"CDworld"_s << u"http://www.cdworld.com/?affiliate=brimvex"_s
            << u"http://www.cdworld.com/cgi-bin/pic?0724356&affiliate=brimvex"_s;
    QTest::addRow("sportsite: between")
            << u"SportSite"_s << other
            << u"http://www.sportsite.com/shop/item.cgi?file%3dglove12.html%26s%3d1"_s
            << u"SportSite"_s << u"http://www.sportsite.com/shop/partner.cgi?partner=brimvex"_s
            << u"http://www.sportsite.com/shop/partner.cgi?partner=brimvex&file=glove12.html"_s;
    // The id is the link's remaining path, and it goes into the to= parameter still encoded.
    // Decoding it would let its own ? and = mix with the outer query.
    QTest::addRow("fragrancenet: marker onward")
            << u"FragranceNet"_s << other << u"http://www.fragrancenet.com/cgi%2Dbin%2Fitem%3Fsku%3D19"_s
            << u"FragranceNet"_s << u"http://www.fragrancenet.com/?aff=brimvex"_s
            << u"http://www.fragrancenet.com/redirect?aff=brimvex&to=cgi%2Dbin%2Fitem%3Fsku%3D19"_s;
    // The host is the same as in the row above, but only the vendor name selects this rule, and
    // the added space makes the name differ.
    QTest::addRow("fragrancenet: has no address test")
            << u"Fragrance Net"_s << other << u"http://www.fragrancenet.com/cgi%2Dbin%2Fitem"_s
            << u"Fragrance Net"_s << other << u"http://www.fragrancenet.com/cgi%2Dbin%2Fitem"_s;
    // The id 12345 goes in twice, once as the plain sku parameter and once inside the encoded
    // address, where the = before it is written %3D.
    QTest::addRow("cyberian outpost: id written twice")
            << u"Cyberian Outpost"_s << other << u"http://www.outpost.com/cgi-bin/show%3Fitem%3d12345/"_s
            << u"Cyberian Outpost"_s << u"http://www.linkhub.net/click?site=brimvex&store=outpost"_s
            << u"http://www.linkhub.net/click?site=brimvex&sku=12345&url=http%3A%2F%2Fwww.outpost.com%2Fcgi-bin%2Fitem%3Fsku%3D12345"_s;
    // Uses a via text: the page runs from productpages past spid%3d to the next %26, giving
    // productpages/shoe.asp%3Fspid%3d55.
    QTest::addRow("sportscape: by domain name, renamed")
            << u"sportscape.com"_s << other
            << u"http://www.sportscape.com/productpages/shoe.asp%3Fspid%3d55%26c%3d2"_s
            << u"SportScape"_s << u"http://www.sportscape.com/?partner=brimvex"_s
            << u"http://www.sportscape.com/cgi-bin/redirect?partner=brimvex&page=productpages/shoe.asp%3Fspid%3d55&ref=brimvex"_s;
    QTest::addRow("sportscape: no spid, no id, still renamed")
            << u"Sportscape"_s << other << u"http://www.sportscape.com/productpages/shoe.asp%3Fc%3d2%26x"_s
            << u"SportScape"_s << u"http://www.sportscape.com/?partner=brimvex"_s
            << u"http://www.sportscape.com/productpages/shoe.asp%3Fc%3d2%26x"_s;
    // Of 511-0042%2c00.html only 0042, the part between the hyphen and %2c, reaches the new link.
    QTest::addRow("electronic newsstand: renamed")
            << u"Enews"_s << other << u"http://www.enews.com/magazines/title/511-0042%2c00.html"_s
            << u"Electronic Newsstand"_s << u"http://www.enews.com/?source=brimvex"_s
            << u"http://www.enews.com/magazines/0042/sub.html?source=brimvex"_s;
    QTest::addRow("electronic newsstand: no marker, still renamed")
            << u"enews"_s << other << u"http://www.example.com/x"_s << u"Electronic Newsstand"_s
            << u"http://www.enews.com/?source=brimvex"_s << u"http://www.example.com/x"_s;
    QTest::addRow("officemax: between")
            << u"OfficeMax"_s << other << u"http://www.officemax.com/detail.asp?PB%5FID%3D99013%26s%3d1"_s
            << u"OfficeMax"_s << u"http://www.officemax.com/?partner=brimvex"_s
            << u"http://www.officemax.com/product.asp?partner=brimvex&pb_id=99013&src=brimvex"_s;
    QTest::addRow("cd universe: album form")
            << u"CD Universe"_s << other << u"http://www.cduniverse.com/albuminfo.asp%3FLC%3D1146%26x%3D1"_s
            << u"CD Universe"_s << u"http://www.cduniverse.com/?frm=brimvex"_s
            << u"http://www.cduniverse.com/productinfo.asp?style=music&frm=brimvex&pid=1146&cart=0"_s;
    // The id is lcc%3D5521%26 with its encoded ampersand, inserted as cut, so the result reads
    // %26&cart=0.
    QTest::addRow("cd universe: video form")
            << u"CD Universe"_s << other << u"http://www.cduniverse.com/videoinfo.asp%3Flcc%3D5521%26lk%3D2"_s
            << u"CD Universe"_s << u"http://www.cduniverse.com/?frm=brimvex"_s
            << u"http://www.cduniverse.com/productinfo.asp?style=movie&frm=brimvex&lcc%3D5521%26&cart=0&video=1"_s;
    // LC%3D1%26 alone does not make an album link; without one of the two page forms the item link
    // is kept.
    QTest::addRow("cd universe: neither form, vendor link still set")
            << u"CD Universe"_s << other << u"http://www.cduniverse.com/search.asp%3FLC%3D1%26"_s
            << u"CD Universe"_s << u"http://www.cduniverse.com/?frm=brimvex"_s
            << u"http://www.cduniverse.com/search.asp%3FLC%3D1%26"_s;
    QTest::addRow("books now: item form")
            << u"Books Now"_s << other << u"http://www.booksnow.com/cgi-bin/find%3Fitem%3D7788%26s%3D1"_s
            << u"Books Now"_s << u"http://www.booksnow.com/?partner=brimvex"_s
            << u"http://www.booksnow.com/cgi-bin/lookup?partner=brimvex&item=7788"_s;
    // The isbn form ends at a plain &, whereas the item form ends at the encoded %26.
    QTest::addRow("books now: isbn form")
            << u"Books Now"_s << other << u"http://www.booksnow.com/cgi-bin/find%3Fisbn%3d0316769487&s=1"_s
            << u"Books Now"_s << u"http://www.booksnow.com/?partner=brimvex"_s
            << u"http://www.booksnow.com/cgi-bin/lookup?partner=brimvex&item=0316769487"_s;
    // Once item%3D is present the isbn form is not tried, although isbn%3d1& would give an id.
    // This differs from MagMall, where an incomplete first form does fall back to the second.
    QTest::addRow("books now: item form without delimiter does not try isbn")
            << u"Books Now"_s << other << u"http://www.booksnow.com/find%3Fitem%3D7788%3Bisbn%3d1&"_s
            << u"Books Now"_s << u"http://www.booksnow.com/?partner=brimvex"_s
            << u"http://www.booksnow.com/find%3Fitem%3D7788%3Bisbn%3d1&"_s;
    QTest::addRow("book stacks: rest")
            << u"Book Stacks"_s << other << u"http://www.bookstacks.com/cgi-bin/show?isbn%7E0553213113"_s
            << u"Book Stacks"_s << u"http://www.bookstacks.com/?partner=brimvex"_s
            << u"http://www.bookstacks.com/cgi-bin/books?partner=brimvex&isbn=0553213113"_s;
    QTest::addRow("a1 books: rest")
            << u"A1 Books"_s << other << u"http://www.a1books.com/cgi-bin/detail%3FISBN%3D0486284735"_s
            << u"A1 Books"_s << u"http://www.a1books.com/?id=brimvex"_s
            << u"http://www.a1books.com/cgi-bin/partner?id=brimvex&isbn=0486284735"_s;

    // The address selects the CDNow rule, which rewrites the item link; the name then selects the
    // CD Universe rule, which sets its own vendor link but finds no album or video form. The
    // result mixes the two, so changing the order of the rules changes it.
    QTest::addRow("several rules: the last one decides the vendor link")
            << u"CD Universe"_s << other << u"http://www.cdnow.com/cgi-bin/mserver%2Fddcn%3D3391"_s
            << u"CD Universe"_s << u"http://www.cduniverse.com/?frm=brimvex"_s
            << u"http://www.cdnow.com/cgi-bin/mserver/item?refer=brimvex&ddcn%3D3391"_s;
    QTest::addRow("several rules: later rules see the rewritten link")
            << u"Pentagon"_s << other
            << u"http://www.pentagonmusic.com/go?back%3Dwww.a1books.com%26key%3d501/"_s
            << u"Pentagon"_s << u"http://www.pentagonmusic.com/?partner=brimvex"_s
            << u"http://www.pentagonmusic.com/cgi-bin/item?partner=brimvex&key=501"_s;
    QTest::addRow("unmatched item is left alone")
            << u"Joe's Records"_s << other << u"http://www.joesrecords.com/item.asp?id=5"_s
            << u"Joe's Records"_s << other << u"http://www.joesrecords.com/item.asp?id=5"_s;
    QTest::addRow("empty texts pass through")
            << QString() << QString() << QString() << QString() << QString() << QString();
}

void TestPartners::applyPartnerRules()
{
    QFETCH(QString, vendor);
    QFETCH(QString, vendorUrl);
    QFETCH(QString, url);
    QFETCH(QString, expectedVendor);
    QFETCH(QString, expectedVendorUrl);
    QFETCH(QString, expectedUrl);

    // Works in place on the local copies made by QFETCH. This layer adds neither the encoding nor
    // the click-through address, so the expected links are plain.
    Partners::applyPartnerRules(vendor, vendorUrl, url);
    QCOMPARE(vendor, expectedVendor);
    QCOMPARE(vendorUrl, expectedVendorUrl);
    QCOMPARE(url, expectedUrl);
}

void TestPartners::rewritePartnerLinks_data()
{
    // Same columns as for applyPartnerRules_data(), but the expected links are in their final
    // form, encoded and prefixed.
    QTest::addColumn<QString>("vendor");
    QTest::addColumn<QString>("vendorUrl");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expectedVendor");
    QTest::addColumn<QString>("expectedVendorUrl");
    QTest::addColumn<QString>("expectedUrl");

    // Encoding starts behind the first ?, so scheme, host and path stay readable. In the query =
    // becomes %3D, & becomes %26 and a space becomes +.
    QTest::addRow("unmatched: both links encoded and prefixed")
            << u"Joe's Records"_s << u"http://www.joesrecords.com/?src=shopfind"_s
            << u"http://www.joesrecords.com/item.asp?id=5&name=blue train"_s << u"Joe's Records"_s
            << clickThrough + u"http://www.joesrecords.com/?src%3Dshopfind"_s
            << clickThrough + u"http://www.joesrecords.com/item.asp?id%3D5%26name%3Dblue+train"_s;
    QTest::addRow("unmatched: empty vendor link gives the click-through alone")
            << u"Joe's Records"_s << QString() << u"http://www.joesrecords.com/item.asp?id=5"_s
            << u"Joe's Records"_s << clickThrough
            << clickThrough + u"http://www.joesrecords.com/item.asp?id%3D5"_s;
    // With no ? to start from, the whole link is encoded, and dots and hyphens are included: .
    // becomes %2E and - becomes %2D.
    QTest::addRow("unmatched: link without ? encoded from its first character")
            << u"Joe's Records"_s << u"http://www.joesrecords.com/"_s
            << u"http://www.joesrecords.com/item-5.html"_s << u"Joe's Records"_s
            << clickThrough + u"http%3A%2F%2Fwww%2Ejoesrecords%2Ecom%2F"_s
            << clickThrough + u"http%3A%2F%2Fwww%2Ejoesrecords%2Ecom%2Fitem%2D5%2Ehtml"_s;
    // The vendor link starts empty and is filled by the rule, so its encoded form shows that
    // encoding comes after the rules. The id is cut from the incoming %2f form first, and the
    // slashes of the new link are encoded afterwards.
    QTest::addRow("bookstream: affiliate link without ? encoded whole")
            << u"Bookstream.com"_s << QString()
            << u"http://www.bookstream.com/exec/obidos/ASIN%2f0451524934%2fqid"_s
            << u"Bookstream.com"_s
            << clickThrough + u"http%3A%2F%2Fwww%2Ebookstream%2Ecom%2Fexec%2Fobidos%2Fredirect%2Dhome%2Fbrimvex%2D20"_s
            << clickThrough + u"http%3A%2F%2Fwww%2Ebookstream%2Ecom%2Fexec%2Fobidos%2FASIN%2F0451524934%2Fbrimvex%2D20"_s;
    QTest::addRow("barnes & noble: rewritten, renamed, encoded, prefixed")
            << u"Barnes & Noble"_s << u"http://bn.example.com/"_s
            << u"http://shop.barnesandnoble.com/inquiry.asp%3Fisbn%3d0451524934"_s
            << u"Barnes and Noble"_s
            << clickThrough + u"http://www.barnesandnoble.com/?sourceid%3Dbrimvex"_s
            << clickThrough + u"http://shop.barnesandnoble.com/booksearch/isbnInquiry.asp?sourceid%3Dbrimvex%26isbn%3D0451524934"_s;
    // The plus signs lie in the path, ahead of the ?, where nothing is encoded, so they reach the
    // final link as +.
    QTest::addRow("magmall: several encoded plus signs become + ahead of the query")
            << u"MagMall"_s << QString()
            << u"http://www.magmall.com/find%3FOCATS%3DPC%2BGAMER%2bWORLD%26x"_s << u"MagMall"_s
            << clickThrough + u"http://www.magmall.com/?REFER%3DBRIMVEX"_s
            << clickThrough + u"http://www.magmall.com/titles/PC+GAMER+WORLD/index.html?REFER%3DBRIMVEX"_s;
    QTest::addRow("empty texts") << QString() << QString() << QString() << QString()
                                 << clickThrough << clickThrough;
}

void TestPartners::rewritePartnerLinks()
{
    QFETCH(QString, vendor);
    QFETCH(QString, vendorUrl);
    QFETCH(QString, url);
    QFETCH(QString, expectedVendor);
    QFETCH(QString, expectedVendorUrl);
    QFETCH(QString, expectedUrl);

    // Runs the shop rules, then encodes and prefixes both links in place. The expected prefix is
    // the address that initTestCase() put into the environment.
    RewritePartnerLinks(vendor, vendorUrl, url);
    QCOMPARE(vendor, expectedVendor);
    QCOMPARE(vendorUrl, expectedVendorUrl);
    QCOMPARE(url, expectedUrl);
}

// The featured-sites menu opens these links as they stand.
void TestPartners::vendorLinksAreCompleteAddresses()
{
    // Walks the enumeration by number, which relies on Bookstream being first, A1Books last and
    // the values between them having no gaps. A partner added behind A1Books is not visited until
    // the upper bound is changed.
    for (int p = static_cast<int>(Partner::Bookstream); p <= static_cast<int>(Partner::A1Books);
         ++p) {
        const QString link = PartnerConfig::vendorLink(static_cast<Partner>(p));
        // These links are used without passing through RewritePartnerLinks(), so each must already
        // be a full address. The link is printed on failure because the loop number alone would
        // not show which partner is wrong.
        QVERIFY2(link.startsWith(u"http://www."_s), qPrintable(link));
    }
    QVERIFY(PartnerConfig::clickThrough().endsWith(u"/redirect.cgi?goto="_s));
}

// Provides a main() with an application object that needs no display, which is enough as the tests
// handle only text. The .moc file has to be included below because the Q_OBJECT class is defined
// in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPartners)
#include "tst_partners.moc"
