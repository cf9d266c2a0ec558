#!/usr/bin/env python3
"""Include graph of checker/: folder-to-folder edges and include circles.

  include_layers.py CHECKER_DIR            print the edges and the circles
  include_layers.py --check CHECKER_DIR    also read each folder's DEPENDS
                                           file; exit 1 on an include outside
                                           it or on any circle

A DEPENDS file names, one a line, the folders whose files the folder's files
may include; "#" starts a comment. A line "known FILE INCLUDED" (paths under
checker/) names an include still waiting to be taken out: it is reported,
left out of the circle search and does not fail the check.

A header and the sources of the same name in one folder form one node of
the file graph (Util.h with Util.cpp), so a circle through a source counts.
An include "X" resolves to the file named X in the including file's folder,
else to the one file of that name anywhere under checker/. Generated headers
belong to the folder of their grammar (stdc.tab.hpp to stdc.y, NameParser.hpp
to Name.y).
"""
import os
import re
import sys

SOURCE_EXT = ('.h', '.hpp', '.cpp', '.y', '.l')
INCLUDE_RE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def scan(root):
    files = {}  # relative path -> folder
    for folder in sorted(os.listdir(root)):
        path = os.path.join(root, folder)
        if not os.path.isdir(path):
            continue
        for name in sorted(os.listdir(path)):
            if name.endswith(SOURCE_EXT):
                files[folder + '/' + name] = folder
    return files


def generated_names(files):
    """Generated header name -> relative path of its grammar."""
    gen = {}
    for rel in files:
        base = os.path.basename(rel)
        if base.endswith('.y'):
            stem = base[:-2]
            gen[stem + '.tab.hpp'] = rel
            gen[stem + 'Parser.hpp'] = rel
    return gen


def build_graph(root, files):
    by_name = {}
    for rel in files:
        by_name.setdefault(os.path.basename(rel), []).append(rel)
    gen = generated_names(files)
    graph = {rel: [] for rel in files}
    unresolved = []
    for rel, folder in files.items():
        with open(os.path.join(root, rel), encoding='utf-8', errors='replace') as f:
            for line in f:
                m = INCLUDE_RE.match(line)
                if not m:
                    continue
                name = os.path.basename(m.group(1))
                local = folder + '/' + name
                if local in files:
                    target = local
                elif name in by_name and len(by_name[name]) == 1:
                    target = by_name[name][0]
                elif name in gen:
                    target = gen[name]
                else:
                    unresolved.append((rel, m.group(1)))
                    continue
                if target != rel and target not in graph[rel]:
                    graph[rel].append(target)
    return graph, unresolved


def unit_graph(graph):
    """The file graph with a header and its same-named source as one node."""
    def unit(rel):
        return os.path.splitext(rel)[0]
    units = {}
    for rel, targets in graph.items():
        succ = units.setdefault(unit(rel), set())
        for t in targets:
            if unit(t) != unit(rel):
                succ.add(unit(t))
    return {u: sorted(s) for u, s in units.items()}


def tarjan(graph):
    """Strongly connected components with more than one node, sorted."""
    index = {}
    low = {}
    on_stack = set()
    stack = []
    comps = []
    counter = [0]
    for start in sorted(graph):
        if start in index:
            continue
        # Iterative depth-first search: (node, iterator over successors).
        work = [(start, iter(sorted(graph[start])))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, it = work[-1]
            advanced = False
            for succ in it:
                if succ not in index:
                    index[succ] = low[succ] = counter[0]
                    counter[0] += 1
                    stack.append(succ)
                    on_stack.add(succ)
                    work.append((succ, iter(sorted(graph[succ]))))
                    advanced = True
                    break
                if succ in on_stack:
                    low[node] = min(low[node], index[succ])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                comp = []
                while True:
                    n = stack.pop()
                    on_stack.discard(n)
                    comp.append(n)
                    if n == node:
                        break
                if len(comp) > 1:
                    comps.append(sorted(comp))
    return sorted(comps)


def folder_edges(graph, files):
    edges = {}
    for rel, targets in graph.items():
        for t in targets:
            a, b = files[rel], files[t]
            if a != b:
                edges.setdefault((a, b), []).append((rel, t))
    return edges


def read_depends(root, folder):
    """(allowed folders, known (file, included) pairs), or None without a file."""
    path = os.path.join(root, folder, 'DEPENDS')
    if not os.path.exists(path):
        return None
    allowed = set()
    known = set()
    with open(path, encoding='utf-8') as f:
        for line in f:
            words = line.split('#', 1)[0].split()
            if len(words) == 3 and words[0] == 'known':
                known.add((words[1], words[2]))
            elif len(words) == 1:
                allowed.add(words[0])
            elif words:
                allowed.add(' '.join(words))  # reported as no folder
    return allowed, known


def main(argv):
    check = False
    args = argv[1:]
    if args and args[0] == '--check':
        check = True
        args = args[1:]
    if len(args) != 1:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = args[0]
    files = scan(root)
    graph, unresolved = build_graph(root, files)
    depends = {f: read_depends(root, f) for f in sorted(set(files.values()))}
    known = set()
    stale = []
    if check:
        for entry in depends.values():
            if entry is not None:
                known |= entry[1]
        for src, dst in sorted(known):
            if src in graph and dst in graph[src]:
                print('known exception: %s includes %s' % (src, dst))
                graph[src].remove(dst)
            else:
                print('stale known line: %s %s' % (src, dst))
                stale.append((src, dst))
    edges = folder_edges(graph, files)
    folders = sorted(set(files.values()))

    print('folder edges (includes):')
    for (a, b) in sorted(edges):
        print('  %s -> %s  %d' % (a, b, len(edges[(a, b)])))
    folder_graph = {f: sorted({b for (a, b) in edges if a == f}) for f in folders}
    folder_circles = tarjan(folder_graph)
    file_circles = tarjan(unit_graph(graph))
    print('folder circles: %d' % len(folder_circles))
    for c in folder_circles:
        print('  ' + ' '.join(c))
    print('file circles: %d' % len(file_circles))
    for c in file_circles:
        print('  (%d) %s' % (len(c), ' '.join(c)))
    for rel, name in unresolved:
        print('unresolved: %s includes "%s"' % (rel, name))

    if not check:
        return 0
    failed = bool(folder_circles or file_circles or unresolved or stale)
    for f in folders:
        if depends[f] is None:
            print('missing: %s/DEPENDS' % f)
            failed = True
            continue
        allowed = depends[f][0]
        for name in sorted(allowed):
            if name not in folders:
                print('%s/DEPENDS names no folder "%s"' % (f, name))
                failed = True
        for (a, b) in sorted(edges):
            if a == f and b not in allowed:
                failed = True
                for src, dst in edges[(a, b)]:
                    print('outside DEPENDS: %s includes %s' % (src, dst))
    print('FAILED' if failed else 'OK')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
