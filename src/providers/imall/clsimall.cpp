#include "providers/imall/clsimall.h"

#include "providers/imall/imparser.h"
#include "text/ansicodec.h"

namespace {

// iMall has no stores for these categories.
struct UnservedCategory
{
    const char *category;
};
constexpr UnservedCategory kUnservedCategories[] = {{"Music"}, {"Magazines"}, {"Books"}, {"Flowers"}};

// The two result pages of one search; the terms and a closing ";" follow each.
constexpr const char *kPagePaths[] = {
    "/cgi-bin/alisearch?index_name=prod;search_size=100;connector=AND;rid=0;"
    "search_type_1=stem;start=0;search1=",
    "/cgi-bin/alisearch?index_name=prod;search_size=100;connector=AND;rid=0;"
    "search_type_1=stem;start=50;search1=",
};
const QByteArray kPathEnd = QByteArrayLiteral(";");

QByteArray requestPath(const char *page, const QByteArray &terms)
{
    return QByteArray(page) + terms + kPathEnd;
}

} // namespace

clsiMall::clsiMall(QObject *parent)
    : SearchAdapter(kServiceName, parent)
{
}

void clsiMall::RunSearch()
{
    const QByteArray terms = takeTrimmedTerms();
    if (findCategoryRow(kUnservedCategories, m_category)) {
        finishSearch(false);
        return;
    }
    yield();

    // A failed first page does not stop the second.
    for (const char *page : kPagePaths) {
        if (m_cancelled)
            break;
        QByteArray pageText;
        int parsePos = 1;
        FetchPage(m_host, requestPath(page, terms), pageText, parsePos);
    }
    finishSearch();
}

void clsiMall::parsePage(QByteArray &pageText, int &parsePos)
{
    IMall::ParseNextItem(parsePos, pageText, Ansi::fromUnicode(m_host), m_parse, m_sink);
}
