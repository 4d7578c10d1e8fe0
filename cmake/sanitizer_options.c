/* Built into every target of a VEYRA_SANITIZE build. Undefined behaviour is
   reported and recovered from by default; halting makes the test that hit it
   fail, and a run can still ask for more with UBSAN_OPTIONS. */
const char *__ubsan_default_options(void)
{
    return "halt_on_error=1:print_stacktrace=1";
}
