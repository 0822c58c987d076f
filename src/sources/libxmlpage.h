#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <libxml/HTMLparser.h>
#include <libxml/xpath.h>

#include <memory>

// libxml2 as the readers use it: an HTML document parsed leniently (a shop's page is rarely
// valid), never reaching the network, and an XPath context whose evaluations are bounded and
// whose errors are kept rather than printed.
namespace LibxmlPage {

struct DocumentFree
{
    void operator()(xmlDoc *doc) const { xmlFreeDoc(doc); }
};
struct ContextFree
{
    void operator()(xmlXPathContext *context) const { xmlXPathFreeContext(context); }
};
struct CompiledFree
{
    void operator()(xmlXPathCompExpr *expression) const { xmlXPathFreeCompExpr(expression); }
};
struct ObjectFree
{
    void operator()(xmlXPathObject *object) const { xmlXPathFreeObject(object); }
};
using Document = std::unique_ptr<xmlDoc, DocumentFree>;
using Context = std::unique_ptr<xmlXPathContext, ContextFree>;
using Compiled = std::unique_ptr<xmlXPathCompExpr, CompiledFree>;
using Object = std::unique_ptr<xmlXPathObject, ObjectFree>;

// The page, UTF-8; null when libxml2 could make nothing of it (an empty page).
Document parse(const QByteArray &utf8, const QUrl &page);

// A context on doc (may be null, for compiling alone), bounded to opLimit operations per
// evaluation.
Context context(xmlDoc *doc, unsigned long opLimit);

// rule compiled in context; null with *error holding libxml2's text.
Compiled compile(xmlXPathContext *context, const QString &rule, QString *error);

// rule evaluated with node as the context node; null with *error holding libxml2's text
// (the bound's among them).
Object evaluate(xmlXPathContext *context, xmlXPathCompExpr *rule, xmlNode *node, QString *error);

// The string value of a result: a node-set's first node's, else XPath's string().
QString stringValue(xmlXPathObject *object);

QString text(const xmlChar *text);

} // namespace LibxmlPage
