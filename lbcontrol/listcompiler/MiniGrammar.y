/* The grammar of the sequence language: an LALR(1) parser with no error recovery, so a
   programme yields at most one syntax message. */
%{
#include "lbcontrol/listcompiler/MiniCompilation.h"

#include <string>

/* Deeper nesting stops the parse with "yacc stack overflow". */
#define YYMAXDEPTH 500

using namespace qdx::listcompiler;

union YYSTYPE;
static int yylex(union YYSTYPE* value, qdx::listcompiler::MiniCompilation* ctx);
static void yyerror(qdx::listcompiler::MiniCompilation* ctx, const char* message);
%}

%pure-parser
%parse-param { qdx::listcompiler::MiniCompilation* ctx }
%lex-param { qdx::listcompiler::MiniCompilation* ctx }

%union {
    double real;
    std::int32_t integer;
    qdx::listcompiler::TMiniSymbol* symbol;
    qdx::listcompiler::MiniFunc function;
    qdx::listcompiler::TMiniNode* node;
}

%token <symbol> IDENT 257
%token <real> REAL 258
%token <integer> INTEGER 259
%token FOR 260
%token TO 261
%token STEP 262
%token ADD_ASSIGN 263
%token SUB_ASSIGN 264
%token MUL_ASSIGN 265
%token DIV_ASSIGN 266
%token DEC 267
%token INC 268
%token <function> FUNC 269
/* Never accepted: a NUL byte, or what follows a fatal scanner error. */
%token STRAY 270

%type <node> statement block statement_list loop expression factor list_item list list_items

%left '+' '-'
%left '*' '/'

%start program

%%

program
    : statement_list                    { ctx->parser->setRoot($1); }
    ;

statement
    : IDENT '=' expression              { $$ = ctx->make<TMiniNodeAssgn>(ctx->make<TMiniNodeSym>($1), $3); }
    | IDENT INC                         { $$ = ctx->make<TMiniNodeIncDec>(ctx->make<TMiniNodeSym>($1), '+'); }
    | IDENT DEC                         { $$ = ctx->make<TMiniNodeIncDec>(ctx->make<TMiniNodeSym>($1), '-'); }
    | IDENT ADD_ASSIGN expression       { $$ = ctx->make<TMiniNodeAssgnOp>(ctx->make<TMiniNodeSym>($1), $3, '+'); }
    | IDENT SUB_ASSIGN expression       { $$ = ctx->make<TMiniNodeAssgnOp>(ctx->make<TMiniNodeSym>($1), $3, '-'); }
    | IDENT MUL_ASSIGN expression       { $$ = ctx->make<TMiniNodeAssgnOp>(ctx->make<TMiniNodeSym>($1), $3, '*'); }
    | IDENT DIV_ASSIGN expression       { $$ = ctx->make<TMiniNodeAssgnOp>(ctx->make<TMiniNodeSym>($1), $3, '/'); }
    | list                              { $$ = $1; }
    | loop                              { $$ = $1; }
    ;

block
    : '{' statement_list '}'            { $$ = $2; }
    ;

statement_list
    : statement                         { $$ = ctx->make<TMiniNodeBlock>($1); }
    | statement_list statement          { $1->Add($2); $$ = $1; }
    ;

loop
    : FOR IDENT '=' expression TO expression STEP expression block
                                        { $$ = ctx->make<TMiniNodeLoop>(ctx->make<TMiniNodeSym>($2), $4, $6, $8, $9); }
    | FOR IDENT '=' expression TO expression block
                                        { $$ = ctx->make<TMiniNodeLoop>(ctx->make<TMiniNodeSym>($2), $4, $6,
                                                                        ctx->make<TMiniNodeNum>(std::int32_t{1}), $7); }
    | FOR expression block              { $$ = ctx->make<TMiniNodeLoop>(ctx->make<TMiniNodeSym>(ctx->parser->anonymousSymbol()),
                                                                        ctx->make<TMiniNodeNum>(std::int32_t{1}), $2,
                                                                        ctx->make<TMiniNodeNum>(std::int32_t{1}), $3); }
    ;

expression
    : expression '+' expression         { $$ = ctx->make<TMiniNodeBin>($1, $3, '+'); }
    | expression '-' expression         { $$ = ctx->make<TMiniNodeBin>($1, $3, '-'); }
    | expression '/' expression         { $$ = ctx->make<TMiniNodeBin>($1, $3, '/'); }
    | expression '*' expression         { $$ = ctx->make<TMiniNodeBin>($1, $3, '*'); }
    | factor                            { $$ = $1; }
    ;

factor
    : IDENT                             { $$ = ctx->make<TMiniNodeSym>($1); }
    | REAL                              { $$ = ctx->make<TMiniNodeNum>($1); }
    | INTEGER                           { $$ = ctx->make<TMiniNodeNum>($1); }
    | '(' expression ')'                { $$ = $2; }
    | FUNC '(' expression ')'           { $$ = ctx->make<TMiniNodeStdCall>($3, $1); }
    | '-' factor                        { $$ = ctx->make<TMiniNodeUn>($2, '-'); }
    ;

list_item
    : IDENT                             { $$ = ctx->make<TMiniNodeSym>($1); }
    | REAL                              { $$ = ctx->make<TMiniNodeNum>($1); }
    | INTEGER                           { $$ = ctx->make<TMiniNodeNum>($1); }
    | '(' expression ')'                { $$ = $2; }
    | FUNC '(' expression ')'           { $$ = ctx->make<TMiniNodeStdCall>($3, $1); }
    | '-' list_item                     { $$ = ctx->make<TMiniNodeUn>($2, '-'); }
    ;

list
    : '{' list_items '}'                { $$ = $2; }
    ;

list_items
    : list_item                         { $$ = ctx->make<TMiniNodeList>($1); }
    | list_items list_item              { $1->Add($2); $$ = $1; }
    ;

%%

/* The token source: the scanner's fatal errors end the parse here, reported once. */
static int yylex(YYSTYPE* value, qdx::listcompiler::MiniCompilation* ctx) {
    try {
        return qdx::listcompiler::miniScanToken(value, ctx);
    } catch (const qdx::listcompiler::MiniScannerFatal& e) {
        ctx->scannerFailed = true;
        ctx->report(e.what());
        return STRAY;
    }
}

static void yyerror(qdx::listcompiler::MiniCompilation* ctx, const char* message) {
    if (!ctx->scannerFailed) {
        ctx->report("line:" + std::to_string(ctx->line) + message);
    }
}

namespace qdx::listcompiler {

int miniParse(MiniCompilation& compilation) {
    return minigramparse(&compilation);
}

} // namespace qdx::listcompiler
