"""The peer of the bench's page-reading rows: Python's lxml (libxml2 and its XPath, as
metasearch engines run it) and Python's json doing the work Cartolan's readers do, on the
same bytes.

    /usr/bin/python3 lxmlpeer.py PAGES.json

PAGES.json lists {"name", "file", "kind" ("xpath", "jsonld" or "json"), "rules"}. Then each
line read names a page: the peer reads it once and answers with a line of JSON,
{"name", "ms", "offers"}, timed inside this process (its start and the reading of the file
are not counted), so that the bench can take turns with it and both sides meet the same
load of the machine."""

import json
import sys
import time

from lxml import etree


def xpath_offers(data, rules):
    # A rule's value is XPath's string() of its first node, computed inside libxml2.
    root = etree.fromstring(data, etree.HTMLParser())
    results = etree.XPath(rules["results"])
    fields = [(name, etree.XPath("string(%s)" % rule)) for name, rule in rules["fields"].items()]
    return [{name: rule(node) for name, rule in fields} for node in results(root)]


def collect_products(value, found):
    if isinstance(value, list):
        for element in value:
            collect_products(element, found)
    elif isinstance(value, dict):
        types = value.get("@type")
        types = types if isinstance(types, list) else [types]
        if any(isinstance(t, str) and (t == "Product" or t.endswith("/Product")) for t in types):
            found.append(value)
        else:
            for element in value.values():
                collect_products(element, found)


def jsonld_offers(data, rules):
    # Find the scripts, load their JSON, pick each Product's offer.
    root = etree.fromstring(data, etree.HTMLParser())
    products = []
    for script in root.xpath('//script[@type="application/ld+json"]'):
        try:
            collect_products(json.loads(script.text), products)
        except ValueError:
            pass
    offers = []
    for product in products:
        offer = product.get("offers") or {}
        if isinstance(offer, list):
            offer = offer[0] if offer else {}
        offers.append({
            "item": product.get("name"),
            "link": product.get("url"),
            "price": offer.get("price", offer.get("lowPrice")),
            "currency": offer.get("priceCurrency"),
            "availability": offer.get("availability"),
        })
    return offers


def key_path(value, path):
    for key in path.split(".") if path else []:
        if isinstance(value, list):
            value = value[int(key)] if key.isdigit() and int(key) < len(value) else None
        elif isinstance(value, dict):
            value = value.get(key)
        else:
            return None
    return value


def json_offers(data, rules):
    array = key_path(json.loads(data), rules["results"]) or []
    return [{name: key_path(element, path) for name, path in rules["fields"].items()} for element in array]


READERS = {"xpath": xpath_offers, "jsonld": jsonld_offers, "json": json_offers}


def main():
    with open(sys.argv[1], encoding="utf-8") as spec:
        pages = {page["name"]: page for page in json.load(spec)}
    for page in pages.values():
        with open(page["file"], "rb") as f:
            page["data"] = f.read()
    for line in sys.stdin:
        page = pages[line.strip()]
        started = time.perf_counter()
        offers = READERS[page["kind"]](page["data"], page["rules"])
        ms = (time.perf_counter() - started) * 1000
        print(json.dumps({"name": page["name"], "ms": ms, "offers": len(offers)}), flush=True)


if __name__ == "__main__":
    main()
