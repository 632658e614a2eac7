#!/usr/bin/env python3
"""Writes the shipped template files from templates.txt, each certified template signed.

Usage: make_templates.py SOURCE KEY_HEX OUTPUT...

The source holds blocks and templates:
  [block NAME]        lines that a template may take with "@NAME"
  [doc TYPE INDEX]    a template; "copies N", then "header:" and "footer:" each followed by lines
Lines are written as they stand after a leading "|" (so that blanks and empty lines are kept).
The file is the XML form the program writes, and the signature is the Base64 HMAC-SHA-1 of the
template's signed form (index kept, one copy, no revision or signature) under the key.
"""
import base64
import hashlib
import hmac
import sys

HEADER = '<?xml version="1.0" standalone="yes"?>\r\n'


def escape(text):
    out = []
    for c in text:
        out.append({'&': '&amp;', '<': '&lt;', '>': '&gt;', "'": '&apos;', '"': '&quot;'}.get(c, c))
    return ''.join(out)


def parse(path):
    blocks, docs = {}, []
    current, target = None, None
    for number, raw in enumerate(open(path, encoding='ascii'), 1):
        line = raw.rstrip('\r\n')
        stripped = line.strip()
        if stripped.startswith('#') or not stripped:
            continue
        if stripped.startswith('[block '):
            current = blocks.setdefault(stripped[7:-1], [])
            target = 'block'
        elif stripped.startswith('[doc '):
            kind, index = (int(x) for x in stripped[5:-1].split())
            current = {'type': kind, 'index': index, 'copies': 1, 'header': [], 'footer': []}
            docs.append(current)
            target = None
        elif stripped.startswith('copies '):
            current['copies'] = int(stripped[7:])
        elif stripped in ('header:', 'footer:'):
            target = stripped[:-1]
        elif stripped.startswith('@'):
            lines = blocks[stripped[1:]]
            (current if target == 'block' else current[target]).extend(lines)
        elif stripped.startswith('|'):
            text = line[line.index('|') + 1:]
            if len(text) > 40 and '\\' not in text and '<!' not in text:
                sys.exit(f'{path}:{number}: line wider than 40 columns')
            (current if target == 'block' else current[target]).append(text)
        else:
            sys.exit(f'{path}:{number}: not understood: {line}')
    return docs


def lines_xml(name, lines, depth):
    pad = '  ' * depth
    if not lines:
        return f'{pad}<{name}></{name}>\r\n'
    inner = ''.join(f'{pad}  <l>{escape(l)}</l>\r\n' for l in lines)
    return f'{pad}<{name}>\r\n{inner}{pad}</{name}>\r\n'


def doc_xml(doc, signed, signature=''):
    out = '  <doc>\r\n'
    out += f'    <doc_type>{doc["type"]}</doc_type>\r\n'
    out += f'    <doc_index>{doc["index"]}</doc_index>\r\n'
    out += lines_xml('header', doc['header'], 2)
    out += lines_xml('footer', doc['footer'], 2)
    if signed:
        return out + '    <ncopies>1</ncopies>\r\n  </doc>\r\n'
    out += f'    <ncopies>{doc["copies"]}</ncopies>\r\n'
    out += '    <revision>0</revision>\r\n'
    out += f'    <signature>{escape(signature)}</signature>\r\n'
    return out + '  </doc>\r\n'


def tree(body):
    return HEADER + '<doc_templates>\r\n' + body + '</doc_templates>\r\n'


def main():
    source, key_hex, outputs = sys.argv[1], sys.argv[2], sys.argv[3:]
    key = bytes.fromhex(key_hex)
    docs = sorted(parse(source), key=lambda d: (d['type'] << 8) | d['index'])
    body = ''
    for doc in docs:
        signed_text = tree(doc_xml(doc, True)).encode('utf-8')
        signature = base64.b64encode(hmac.new(key, signed_text, hashlib.sha1).digest()).decode('ascii')
        body += doc_xml(doc, False, signature)
    for output in outputs:
        with open(output, 'wb') as f:
            f.write(tree(body).encode('ascii'))


if __name__ == '__main__':
    main()
