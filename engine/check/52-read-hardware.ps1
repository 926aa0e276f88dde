# The computer's name, processor cores and memory, for sizing the install.

function Read-CheckHardware {
    $computer = Get-CheckOneInstance -ClassName 'Win32_ComputerSystem' -Property @('Name', 'NumberOfLogicalProcessors', 'TotalPhysicalMemory')
    $processors = @(Get-CheckCimInstances -ClassName 'Win32_Processor' -Property @('NumberOfCores'))
    # A computer has at least one processor: none in the answer is a failed read, not 0 cores.
    if ($processors.Count -eq 0) { throw 'CIM gave no instance of Win32_Processor.' }
    $cores = [long]0
    foreach ($processor in $processors) {
        $count = ConvertTo-CheckInteger -Value (Get-CheckValue $processor 'NumberOfCores')
        if ($null -ne $count) { $cores += $count }
    }
    # A count Windows leaves empty stays empty: the report prints it as unknown, never as 0.
    $memory = Get-CheckValue $computer 'TotalPhysicalMemory'
    if ($null -ne $memory) { $memory = [long]$memory }
    $logical = ConvertTo-CheckInteger -Value (Get-CheckValue $computer 'NumberOfLogicalProcessors')
    return [pscustomobject][ordered]@{
        state = 'read'
        computer = Get-CheckText -Value (Get-CheckValue $computer 'Name') -Max 64
        cores = [int]$cores
        logical = $logical
        memory_bytes = $memory
    }
}
