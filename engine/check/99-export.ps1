# The module's one public operation; everything else is the engine's own.
Export-ModuleMember -Function Invoke-ServerCheck
