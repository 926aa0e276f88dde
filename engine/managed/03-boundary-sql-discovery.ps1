# The system clock as Setup's detection reads it: the current UTC year picks the dates a zone's
# offsets are compared on.

function Get-FreshUtcNow {
    [DateTime]::UtcNow
}
