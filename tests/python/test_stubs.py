"""The type stubs of the compiled part, telgeo/_telgeo.pyi, against the
module as built: the names it holds, and each function's parameters and
their defaults as pybind11 gives them in its signature line.  A stub that
no longer matches would have editors complete calls that fail."""

import ast
import os

import pytest

from telgeo import _telgeo

PACKAGE_DIR = os.path.dirname(_telgeo.__file__)
STUB_PATH = os.path.join(PACKAGE_DIR, "_telgeo.pyi")


def read_stub():
    with open(STUB_PATH, encoding="utf-8") as stub:
        return stub.read()


STUB = ast.parse(read_stub(), STUB_PATH)


def public(name):
    return not name.startswith("_")


def defined_names(body):
    """The names a module's or class's statements define, by statement."""
    for statement in body:
        if isinstance(statement, (ast.FunctionDef, ast.ClassDef)):
            yield statement.name, statement
        elif isinstance(statement, ast.AnnAssign):
            yield statement.target.id, statement
        elif isinstance(statement, ast.Assign):
            for target in statement.targets:
                yield target.id, statement


def split_top_level(text):
    """`text` split at the commas outside brackets and quotes."""
    parts, depth, quote, start = [], 0, None, 0
    for i, char in enumerate(text):
        if quote:
            quote = None if char == quote else quote
        elif char in "'\"":
            quote = char
        elif char in "([{":
            depth += 1
        elif char in ")]}":
            depth -= 1
        elif char == "," and depth == 0:
            parts.append(text[start:i].strip())
            start = i + 1
    if text.strip():
        parts.append(text[start:].strip())
    return parts


NO_DEFAULT = object()


def literal(text):
    try:
        return ast.literal_eval(text)
    except (ValueError, SyntaxError):
        return text


def runtime_parameters(function, name):
    """[(parameter, default or NO_DEFAULT)] from pybind11's signature line."""
    line = function.__doc__.splitlines()[0]
    assert line.startswith(name + "("), f"{name}: no single signature in {line!r}"
    inside = line[len(name) + 1:line.rindex(") -> ")]
    parameters = []
    for parameter in split_top_level(inside):
        declared, _, default = parameter.partition(" = ")
        parameters.append((declared.split(":")[0].strip(), literal(default) if default else NO_DEFAULT))
    return parameters


def stub_parameters(function):
    arguments = function.args
    assert not (arguments.vararg or arguments.kwarg or arguments.kwonlyargs), function.name
    defaults = [NO_DEFAULT] * (len(arguments.args) - len(arguments.defaults))
    defaults += [ast.literal_eval(default) for default in arguments.defaults]
    return [(argument.arg, default) for argument, default in zip(arguments.args, defaults)]


def test_the_stubs_and_the_typed_marker_lie_beside_the_module():
    assert os.path.isfile(STUB_PATH)
    assert os.path.isfile(os.path.join(PACKAGE_DIR, "py.typed"))


def test_the_stubs_name_what_the_module_holds():
    stubbed = {name for name, _ in defined_names(STUB.body) if public(name)}
    held = {name for name in vars(_telgeo) if public(name)}
    assert stubbed == held


def test_the_stubs_run_with_every_name_they_annotate_with():
    # Annotations are evaluated as the stub runs, so that a type it names
    # but its imports lack (or NumPy no longer has) shows here.
    exec(compile(read_stub(), STUB_PATH, "exec"), {})


STUB_FUNCTIONS = [(name, node) for name, node in defined_names(STUB.body)
                  if isinstance(node, ast.FunctionDef) and public(name)]
STUB_CLASSES = [(name, node) for name, node in defined_names(STUB.body)
                if isinstance(node, ast.ClassDef) and public(name)]
STUB_METHODS = [(f"{class_name}.{name}", getattr(getattr(_telgeo, class_name), name), node)
                for class_name, class_node in STUB_CLASSES
                for name, node in defined_names(class_node.body)
                if isinstance(node, ast.FunctionDef)]


@pytest.mark.parametrize("name, node", STUB_FUNCTIONS, ids=[name for name, _ in STUB_FUNCTIONS])
def test_a_function_takes_what_its_stub_says(name, node):
    assert stub_parameters(node) == runtime_parameters(getattr(_telgeo, name), name)


@pytest.mark.parametrize("name, function, node", STUB_METHODS, ids=[name for name, _, _ in STUB_METHODS])
def test_a_method_takes_what_its_stub_says(name, function, node):
    assert stub_parameters(node) == runtime_parameters(function, node.name)


@pytest.mark.parametrize("name, node", STUB_CLASSES, ids=[name for name, _ in STUB_CLASSES])
def test_a_class_has_its_stub_s_methods_and_bases(name, node):
    held = getattr(_telgeo, name)
    stubbed = {method for method, _ in defined_names(node.body) if public(method)}
    assert stubbed == {method for method in vars(held) if public(method)}
    # Every pybind11 class derives from pybind11's own base, which no stub names.
    assert [ast.unparse(base) for base in node.bases] == [
        base.__name__ for base in held.__bases__
        if base is not object and base.__module__ != "pybind11_builtins"]
