// Runs SQL statements and PL/SQL blocks through the Oracle PL/SQL grammar of
// antlr4ts-sql. Reads JSON lines {"file", "line", "kind", "text"} on standard
// input (what sqlplus-standin --statements prints: the statements as SQL*Plus
// would send them) and prints one line per statement; exits 1 when the
// grammar refuses any, or when there is none.
//
// The grammar's gaps: it has no rule for ALTER SESSION SET of an NLS
// parameter, nor for CREATE or ALTER PROFILE. Such statements are checked
// here against the syntax of the SQL Language Reference instead:
//   ALTER SESSION SET NLS_NAME = 'value' ...
//   {CREATE | ALTER} PROFILE name LIMIT PASSWORD_... {UNLIMITED | DEFAULT | n} ...
//     [PASSWORD_VERIFY_FUNCTION {function | NULL | DEFAULT}] [CONTAINER = {ALL | CURRENT}]
'use strict';
const fs = require('fs');
const { CharStreams, CommonTokenStream, CaseChangingStream, PlSqlLexer, PlSQLGrammar,
  BailErrorStrategy, PredictionMode } = require('antlr4ts-sql');

const nlsSession = /^\s*ALTER\s+SESSION\s+SET(\s+NLS_[A-Z_]+\s*=\s*'[^']*')+\s*$/i;

const createProfile = new RegExp('^\\s*(CREATE|ALTER)\\s+PROFILE\\s+[A-Z][A-Z0-9_$#]*\\s+LIMIT'
  + '(\\s+((PASSWORD_LIFE_TIME|PASSWORD_GRACE_TIME|PASSWORD_REUSE_TIME|PASSWORD_REUSE_MAX'
  + '|PASSWORD_LOCK_TIME|FAILED_LOGIN_ATTEMPTS)\\s+(UNLIMITED|DEFAULT|[0-9]+)'
  + '|PASSWORD_VERIFY_FUNCTION\\s+(NULL|DEFAULT|[A-Z][A-Z0-9_$#]*)))+'
  + '(\\s+CONTAINER\\s*=\\s*(ALL|CURRENT))?\\s*$', 'i');

function parse(statement) {
  if (/^\s*(CREATE|ALTER)\s+PROFILE\b/i.test(statement.text)) {
    return createProfile.test(statement.text) ? [] : ['not CREATE or ALTER PROFILE name LIMIT PASSWORD_... value ...'];
  }
  if (/^\s*ALTER\s+SESSION\s+SET\s+NLS_/i.test(statement.text)) {
    return nlsSession.test(statement.text) ? [] : ['not ALTER SESSION SET NLS_NAME = \'value\''];
  }
  const errors = [];
  const listener = {
    syntaxError(recognizer, symbol, line, column, message) {
      errors.push(`line ${line}:${column} ${message.length > 160 ? `${message.slice(0, 160)}...` : message}`);
    },
  };
  // SQL*Plus sends a SQL statement without its ';', which the grammar's
  // script rule wants; a PL/SQL block keeps its own.
  const text = statement.kind === 'sql' ? `${statement.text}\n;` : statement.text;
  // The fast prediction first; the full one, with error reports, where it
  // cannot decide (the usual two-stage use of ANTLR).
  const parser = (full) => {
    const chars = new CaseChangingStream(CharStreams.fromString(text), true);
    const lexer = new PlSqlLexer(chars);
    lexer.removeErrorListeners();
    if (full) lexer.addErrorListener(listener);
    const result = new PlSQLGrammar.PlSqlParser(new CommonTokenStream(lexer));
    result.removeErrorListeners();
    if (full) {
      result.addErrorListener(listener);
    } else {
      result.interpreter.setPredictionMode(PredictionMode.SLL);
      result.errorHandler = new BailErrorStrategy();
    }
    return result;
  };
  let tree;
  try {
    tree = parser(false).sql_script();
  } catch (error) {
    tree = parser(true).sql_script();
  }
  const units = tree.unit_statement();
  if (errors.length === 0 && units.length !== 1) {
    errors.push(`${units.length} statements where SQL*Plus sends one`);
  }
  if (errors.length === 0 && statement.kind === 'plsql' && !units[0].anonymous_block()
      && !/^\s*CREATE/i.test(statement.text)) {
    errors.push('not a PL/SQL block');
  }
  return errors;
}

const input = fs.readFileSync(0, 'utf8').split('\n').filter((line) => line.trim() !== '');
let failed = 0;
for (const line of input) {
  const statement = JSON.parse(line);
  const errors = parse(statement);
  const where = `${statement.file}:${statement.line} (${statement.kind})`;
  if (errors.length) {
    failed += 1;
    console.log(`FAIL ${where}: ${errors.join('; ')}`);
    console.log(statement.text.replace(/^/gm, '     | '));
  } else {
    console.log(`ok   ${where}: ${statement.text.trim().split('\n')[0].slice(0, 60)}`);
  }
}
if (input.length === 0) {
  console.log('FAIL no statement read');
  process.exit(1);
}
process.exit(failed ? 1 : 0);
