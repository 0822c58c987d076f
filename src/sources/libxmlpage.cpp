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

// libxml2 words an XPath error only when it raises it itself (a context's own handler gets
// the code alone): the words are the thread's last error.
QString lastError()
{
    const xmlError *error = xmlGetLastError();
    const QString text = error && error->message ? QString::fromUtf8(error->message).trimmed() : QString();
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
    // Errors are kept, not printed: both handlers are per thread, as the readers run.
    xmlSetGenericErrorFunc(nullptr, keepGenericQuiet);
    xmlSetStructuredErrorFunc(nullptr, keepQuiet);
    Context context(xmlXPathNewContext(doc));
    if (context)
        context->opLimit = opLimit;
    return context;
}

Compiled compile(xmlXPathContext *context, const QString &rule, QString *error)
{
    xmlResetLastError();
    const QByteArray expression = rule.toUtf8();
    Compiled compiled(xmlXPathCtxtCompile(context, reinterpret_cast<const xmlChar *>(expression.constData())));
    if (!compiled && error)
        *error = lastError();
    return compiled;
}

Object evaluate(xmlXPathContext *context, xmlXPathCompExpr *rule, xmlNode *node, QString *error)
{
    xmlResetLastError();
    context->node = node;
    context->opCount = 0;
    Object result(xmlXPathCompiledEval(rule, context));
    if (!result && error) {
        // libxml2 2.9.14 raises its bound through the generic handler alone.
        if (context->opLimit != 0 && context->opCount >= context->opLimit)
            *error = QStringLiteral("XPath operation limit exceeded");
        else
            *error = lastError();
    }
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
