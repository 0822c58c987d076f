#include "sources/libxmlpage.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <mutex>

namespace LibxmlPage {

namespace {

void initialise()
{
    // libxml2 asks for one call before threads use it.
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

void keepQuiet(void *, xmlErrorPtr)
{
}

void keepGenericQuiet(void *, const char *, ...)
{
}

QString lastError(xmlXPathContext *context)
{
    const char *message = context ? context->lastError.message : nullptr;
    const QString text = message ? QString::fromUtf8(message).trimmed() : QString();
    return text.isEmpty() ? QStringLiteral("XPath error") : text;
}

} // namespace

QString text(const xmlChar *text)
{
    return text ? QString::fromUtf8(reinterpret_cast<const char *>(text)) : QString();
}

Document parse(const QByteArray &utf8, const QUrl &page)
{
    initialise();
    const QByteArray url = page.toEncoded();
    return Document(htmlReadMemory(utf8.constData(), int(utf8.size()), url.constData(), "UTF-8",
                                   HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING
                                       | HTML_PARSE_NONET));
}

Context context(xmlDoc *doc, unsigned long opLimit)
{
    initialise();
    // XPath's evaluator also reports some of its errors (its bound among them) through the
    // generic handler, which prints; it is per thread, as the readers run.
    xmlSetGenericErrorFunc(nullptr, keepGenericQuiet);
    Context context(xmlXPathNewContext(doc));
    if (context) {
        context->opLimit = opLimit;
        context->error = keepQuiet;
    }
    return context;
}

Compiled compile(xmlXPathContext *context, const QString &rule, QString *error)
{
    xmlResetError(&context->lastError);
    const QByteArray expression = rule.toUtf8();
    Compiled compiled(xmlXPathCtxtCompile(context, reinterpret_cast<const xmlChar *>(expression.constData())));
    if (!compiled && error)
        *error = lastError(context);
    return compiled;
}

Object evaluate(xmlXPathContext *context, xmlXPathCompExpr *rule, xmlNode *node, QString *error)
{
    xmlResetError(&context->lastError);
    context->node = node;
    context->opCount = 0;
    Object result(xmlXPathCompiledEval(rule, context));
    if (!result && error)
        *error = lastError(context);
    return result;
}

QString stringValue(xmlXPathObject *object)
{
    if (!object)
        return QString();
    if (object->type == XPATH_NODESET) {
        if (!object->nodesetval || object->nodesetval->nodeNr == 0)
            return QString();
        xmlChar *value = xmlXPathCastNodeToString(object->nodesetval->nodeTab[0]);
        const QString result = text(value);
        xmlFree(value);
        return result;
    }
    xmlChar *value = xmlXPathCastToString(object);
    const QString result = text(value);
    xmlFree(value);
    return result;
}

} // namespace LibxmlPage
